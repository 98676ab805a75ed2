/*
 * Each output path is reduced to an identity, then the outputs are taken in order, each compared
 * with the inputs first and with the outputs before it second. The first clash found is the one
 * reported, and in a pair of outputs the later one leads the message.
 */
#include "output_clash.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "host/output_path.h"

namespace capture {

namespace {

using host::BaseOf;
using host::FolderOf;

struct Identity {
  bool exists = false;
  bool device = false;  // a character device: shared by outputs freely
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;  // where it would be made, when it does not exist
};

Identity IdentityOf(const std::string& path) {
  Identity id;
  struct stat st {};
  // stat follows links, so a link and its target get the same numbers. Any failure, not only a
  // missing file, falls through to the comparison by path.
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = S_ISCHR(st.st_mode);
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  // Not there yet: where the output would make it, the links followed.
  host::OutputTarget t;
  std::string error;
  const std::string at = host::ClassifyOutput(path, t, error) ? t.target : path;
  char folder[PATH_MAX];
  // realpath needs a folder that exists; without one the path is compared as spelled.
  id.path = ::realpath(FolderOf(at).c_str(), folder) ? std::string(folder) + "/" + BaseOf(at) : at;
  return id;
}

bool Same(const Identity& a, const Identity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.dev == b.dev && a.ino == b.ino;
  return a.path == b.path;
}

}  // namespace

std::string OutputClash(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs) {
  std::vector<Identity> ids;
  for (const NamedOutput& o : outputs) ids.push_back(IdentityOf(o.path));
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Skipping here is enough for the pairs below too: a device among the earlier outputs cannot
    // share its inode with a non-device.
    if (ids[i].device) continue;
    for (const std::string& input : inputs) {
      const Identity in = IdentityOf(input);
      // An input that does not exist has no data to lose.
      if (in.exists && Same(ids[i], in)) {
        return outputs[i].option + " " + outputs[i].path + " is the run's data file " + input +
               "; give another name";
      }
    }
    for (size_t j = 0; j < i; ++j) {
      if (Same(ids[i], ids[j])) {
        return outputs[i].option + " " + outputs[i].path + " is the same file as " + outputs[j].option + " " +
               outputs[j].path + "; give each its own name";
      }
    }
  }
  return {};
}

}  // namespace capture
