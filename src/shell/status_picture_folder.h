// Where a run keeps the status-bar pictures it hands over as files (to hosts that load icons only
// by name): a folder of its own below the runtime directory's "status-pictures", locked for as
// long as the run lasts, and removed when it ends. A start clears what runs that ended left
// there, and never what a running copy shows.
#pragma once

#include <memory>
#include <string>

#include "util/unique_fd.h"

namespace brevolin {

class StatusPictureFolder {
 public:
  // Clears what ended runs left in `parent` (made when missing, ours alone), then makes this
  // run's folder there; none when it cannot be made.
  static std::unique_ptr<StatusPictureFolder> make(const std::string& parent);
  // Removes the folder with the pictures in it, and `parent` once nothing else is left there.
  ~StatusPictureFolder();
  StatusPictureFolder(const StatusPictureFolder&) = delete;
  StatusPictureFolder& operator=(const StatusPictureFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  StatusPictureFolder(std::string parent, std::string path, UniqueFd lock);
  std::string parent_, path_;
  UniqueFd lock_;  // held while the run lasts
};

// Removes what runs that ended left in `parent`: the folders of runs no process holds any more,
// and the pictures earlier builds put there directly, by a process that has ended. Only our own
// pictures are touched; a folder that holds anything else stays.
void clear_ended_picture_runs(const std::string& parent);

}  // namespace brevolin
