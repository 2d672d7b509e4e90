#pragma once

#include <string>
#include <vector>

namespace vantrel::bench {

// Levels of names, as the directory scan gathers them, that the sort must get through in
// about n log n: the first two make a first-entry-pivot quicksort quadratic. The sort
// benchmark times them and the sort's tests stop sorts of them midway.

// "z" under each of `parents` parents and "a" under one of them: every partition of the plain
// quicksort peels off one entry. parents + 1 names.
std::vector<std::string> OneBelowEquals(int parents);

// `pairs` names, each twice in two cases ("d000001", "D000001"), in reverse order.
std::vector<std::string> ReversedTwins(int pairs);

// `count` different names in ascending order.
std::vector<std::string> AscendingDistinct(int count);

// ReversedTwins in ascending order.
std::vector<std::string> AscendingTwins(int pairs);

}  // namespace vantrel::bench
