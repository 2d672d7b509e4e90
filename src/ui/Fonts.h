#pragma once

#include <QFont>

// The two faces every window asks for by name, "MS Sans Serif" and "Times New Roman", in the
// given point size. fontconfig stands in for them where they are not installed.
namespace vantrel {

QFont SansSerifFont(double points, bool bold = false);
QFont SerifFont(double points, bool bold = false);

// Makes "MS Sans Serif" stand for a metric-compatible face when one is installed. Called
// before the first window is built; later calls do nothing.
void PreferMetricCompatibleFaces();

}  // namespace vantrel
