#pragma once

// Makes every ResultView read by assistive technology as a read-only, multi-line text field
// with the box's name: the records through the text interface, line by line, with the caret
// and the selection. Called before the first ResultView is made; later calls do nothing.
void InstallResultViewAccessible();
