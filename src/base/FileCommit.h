// Several files replaced as one change: all new or all as they were, whatever stops the run, and never
// interleaved with another run's change of the same folders.
#pragma once

#include "base/AtomicFile.h"

#include <chrono>
#include <initializer_list>
#include <string>

namespace vantaro {

// Finishes every file, then puts them all in place as one change: no target is replaced unless every
// file was written completely, and the targets are either all replaced or all as they were. Throws
// vantaro::Error (and discards them all, putting back any target already replaced) when one cannot be
// finished or put in place.
//
// Two or more files are put in place while this process holds the advisory lock of each target folder
// (waiting up to `lockWait` for another run's commit there, then failing with its targets named), and
// under a record in each folder (".vantaro-commit.XXXXXX.vantaro-pair"). The record names every
// target, its temporary and the old file set aside by absolute path, with the identity (device, inode,
// size, time of change) of each new and each old file. The old file is set aside as a hard link; where
// the file system refuses hard links it is renamed aside instead (said once on standard error), and
// the record still brings it back. The records go once all are in place. A run killed in between
// leaves them, and the next writer in any of the folders settles the change: completed when every file
// is provably the new one or its temporary, taken back when every file is provably the new or the old
// one; any other state is left as it is and reported on standard error with the record and the files.
void CommitTogether(std::initializer_list<AtomicFile*> files, std::chrono::milliseconds lockWait = kCommitLockWait);

// Completes or takes back the changes of several files (CommitTogether) in `folder` that killed runs
// left half done, and removes the temporaries killed runs left there; AtomicFile does this for its
// own target. For commands about to name files of the folder.
void SettleInterruptedCommits(const std::string& folder);

} // namespace vantaro
