#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TreeModel.h"

namespace vantrel::bench {

// A tree pair and a few lines about how it was made (for the planted-records file).
struct TreePair {
  Tree A;
  Tree B;
  std::string Description;
  bool KeepCreationOrder = false;  // written by one thread, in the order of the model
};

// A realistic tree of about `dirs` directories and `files` files (depth up to 8, fan-outs
// from 1 to a few hundred, a few directories of thousands of files, sparse files of 0 to
// 4 KiB), and a copy with about 1% differences of every kind.
TreePair RandomPair(uint64_t dirs, uint64_t files, uint64_t seed);

// big/ holding `files` files created in name order; the copy lacks or resizes a few.
TreePair BigDirPair(uint64_t files);

// pkgNNNNN/src/ for `count` packages: one level where every name is the same.
TreePair SameNamePair(uint64_t count);

// pNNNNN/z/ for `count` parents, and pNNNNN/a/ under one of them: a level of equal names
// with one name below them all. Tree 2 lacks that a/ and one z/.
TreePair OneBelowEqualsPair(uint64_t count);

// `count` parents each holding two directories whose names differ only in case, the names
// descending from parent to parent: a level of 2 * `count` names in reverse order with every
// name twice. Tree 2 lacks one upper-case twin.
TreePair ReversedTwinsPair(uint64_t count);

// `count` directories in groups of 200 whose names differ only in case between the trees.
TreePair CaseDirsPair(uint64_t count, uint64_t seed);

// A chain of `depth` nested directories, a file in each; paths far longer than PATH_MAX.
TreePair ChainPair(uint64_t depth, size_t nameBytes = 0);

// `files` files in directories of 1000 that exist on both sides, all missing in tree 2.
TreePair RecordsPair(uint64_t files, uint64_t seed);

}  // namespace vantrel::bench
