// What every program does with the path it is told to write: a file (or
// nothing yet) is replaced whole, a link is followed and stays, a device, a
// pipe or a socket is written in place and stays what it is. Every node here
// is the test's own, made in a scratch folder; the system's are never used.
#include "host/output_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/demo.h"
#include "mod_fixture.h"
#include "output_files.h"
#include "test_support.h"
#include "wav_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteFile;
using Result = testing_support::RunResult;

enum class Node { Null, Full, Fifo, Socket };

// Makes a node of the test's own; false when this user may not (mknod needs root).
bool MakeNode(const std::string& path, Node kind) {
  switch (kind) {
    case Node::Null:
      return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    case Node::Full:
      return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
    case Node::Fifo:
      return ::mkfifo(path.c_str(), 0666) == 0;
    case Node::Socket:
      return false;  // see Reader
  }
  return false;
}

mode_t TypeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Whatever is written into a pipe or a socket of the test's own, read on a
// thread until the writer closes it.
class Reader {
 public:
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  Reader(const std::string& path, Node kind) {
    if (kind == Node::Socket) {
      listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
      ok_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listener_, 1) == 0;
    } else {
      ok_ = MakeNode(path, Node::Fifo);
    }
    if (!ok_) return;
    thread_ = std::thread([this, path, kind] {
      const int fd = kind == Node::Socket ? ::accept(listener_, nullptr, nullptr)
                                          : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      uint8_t buf[65536];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes_.insert(bytes_.end(), buf, buf + n);
      ::close(fd);
    });
  }
  ~Reader() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  bool Ok() const { return ok_; }
  const std::vector<uint8_t>& Bytes() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  bool ok_ = false;
  int listener_ = -1;
  std::thread thread_;
  std::vector<uint8_t> bytes_;
};

// Hidden files a write could leave: the temporaries.
std::vector<std::string> Hidden(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

bool Write(const std::string& path, const std::string& text, std::string& error) {
  return host::WriteWholeOutput(path, text.data(), text.size(), true, error);
}

TEST(OutputPath, FilesAreReplacedWholeAndLinksAreFollowed) {
  TempDir dir;
  std::string error;
  // Nothing there, a file, a link to a file, a link to nothing, a link to a link.
  ASSERT_TRUE(Write("new.txt", "one", error)) << error;
  EXPECT_EQ(ReadText("new.txt"), "one");
  WriteFile("old.txt", {'o', 'l', 'd'});
  fs::permissions("old.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(Write("old.txt", "two", error)) << error;
  EXPECT_EQ(ReadText("old.txt"), "two");
  EXPECT_EQ(fs::status("old.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_directories("sub");
  WriteFile("sub/target.txt", {'x'});
  fs::create_symlink("sub/target.txt", "link");
  fs::create_symlink("link", "link2");
  fs::create_symlink("sub/missing.txt", "dangling");
  ASSERT_TRUE(Write("link2", "three", error)) << error;
  ASSERT_TRUE(Write("dangling", "four", error)) << error;
  for (const char* link : {"link", "link2", "dangling"}) EXPECT_EQ(TypeOf(link), S_IFLNK) << link;
  EXPECT_EQ(ReadText("sub/target.txt"), "three");
  EXPECT_EQ(ReadText("sub/missing.txt"), "four");
  // What cannot be written says why and leaves nothing.
  fs::create_directories("folder");
  fs::create_symlink("loop", "loop");
  for (const char* bad : {"folder", "loop", "old.txt/x", "gone/x"}) {
    EXPECT_FALSE(Write(bad, "no", error)) << bad;
    EXPECT_EQ(error.rfind(std::string(bad) + ": ", 0), 0u) << error;
  }
  // A temporary is never made through a link planted under a name it might take.
  host::OutputFile f;
  ASSERT_TRUE(f.Open("new.txt", error)) << error;
  EXPECT_EQ(f.TemporaryPath().rfind("./.new.txt.tmp", 0), 0u) << f.TemporaryPath();
  EXPECT_EQ(f.TemporaryPath().substr(f.TemporaryPath().size() - 4), ".txt");
  f.Abort();
  EXPECT_EQ(Hidden("."), std::vector<std::string>{});
  EXPECT_EQ(Hidden("sub"), std::vector<std::string>{});
}

TEST(OutputPath, DevicesPipesAndSocketsAreWrittenInPlaceAndStay) {
  TempDir dir;
  std::string error;
  for (Node kind : {Node::Fifo, Node::Socket}) {
    SCOPED_TRACE(kind == Node::Fifo ? "pipe" : "socket");
    const std::string path = kind == Node::Fifo ? "pipe" : "sock";
    const mode_t type = kind == Node::Fifo ? S_IFIFO : S_IFSOCK;
    Reader reader(path, kind);
    ASSERT_TRUE(reader.Ok());
    EXPECT_TRUE(host::IsStreamingOutput(path));
    ASSERT_TRUE(Write(path, "streamed", error)) << error;
    EXPECT_EQ(std::string(reader.Bytes().begin(), reader.Bytes().end()), "streamed");
    EXPECT_EQ(TypeOf(path), type);
  }
  if (!MakeNode("null", Node::Null) || !MakeNode("full", Node::Full)) GTEST_SKIP() << "mknod not permitted";
  fs::create_symlink("null", "to-null");
  EXPECT_TRUE(host::IsStreamingOutput("to-null"));
  ASSERT_TRUE(Write("to-null", "gone", error)) << error;
  EXPECT_EQ(TypeOf("null"), S_IFCHR);
  EXPECT_EQ(TypeOf("to-null"), S_IFLNK);
  EXPECT_FALSE(Write("full", std::string(100000, 'x'), error));
  EXPECT_EQ(error, "full: No space left on device");
  EXPECT_EQ(TypeOf("full"), S_IFCHR);
  EXPECT_EQ(Hidden("."), std::vector<std::string>{});
}

Result RunLine(const std::string& command) {
  return testing_support::RunCommand(command);
}

const std::string kCapture = PREVIEW_BIN_DIR "/preview-capture --answer y --key 3:esc ";

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The sound file as a user gets it, into each kind of target: a pipe's or a
// socket's reader gets the same samples as a file, under a streaming header.
TEST(OutputPrograms, TheSoundtrackGoesIntoEachKindOfTarget) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  ASSERT_EQ(RunLine(kCapture + "--audio file.wav").exitCode, 0);
  const std::vector<uint8_t> file = ReadFile("file.wav");
  ASSERT_GT(file.size(), 44u);
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_EQ(Le32(file, 40), file.size() - 44);
  for (Node kind : {Node::Fifo, Node::Socket}) {
    SCOPED_TRACE(kind == Node::Fifo ? "pipe" : "socket");
    const std::string path = kind == Node::Fifo ? "pipe" : "sock";
    Reader reader(path, kind);
    ASSERT_TRUE(reader.Ok());
    const Result r = RunLine(kCapture + "--audio " + path);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t>& got = reader.Bytes();
    ASSERT_EQ(got.size(), file.size());
    EXPECT_EQ(Le32(got, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(got, 40), 0xFFFFFFFFu);
    EXPECT_TRUE(std::equal(got.begin() + 44, got.end(), file.begin() + 44));
    EXPECT_TRUE(std::equal(got.begin() + 8, got.begin() + 40, file.begin() + 8));
    EXPECT_EQ(TypeOf(path), kind == Node::Fifo ? S_IFIFO : S_IFSOCK);
  }
  fs::create_symlink("file.wav", "link.wav");
  fs::rename("file.wav", "first.wav");
  WriteFile("file.wav", {1});
  ASSERT_EQ(RunLine(kCapture + "--audio link.wav").exitCode, 0);
  EXPECT_EQ(TypeOf("link.wav"), S_IFLNK);
  EXPECT_EQ(ReadFile("file.wav"), ReadFile("first.wav"));
  EXPECT_EQ(Hidden("."), std::vector<std::string>{});
}

// Devices of the test's own in the place of every output of both programs:
// each stays the device it was; the full one is exit 74 with its path and reason.
TEST(OutputPrograms, DevicesInThePlaceOfEveryOutputStayDevices) {
  TempDir dir;
  if (!MakeNode("null", Node::Null) || !MakeNode("full", Node::Full)) GTEST_SKIP() << "mknod not permitted";
  mod_fixture::WriteMusicDataSet();
  fs::create_directories("shots");
  ASSERT_TRUE(MakeNode("shots/frame-000001.png", Node::Null));
  ASSERT_TRUE(MakeNode("shots/console.png", Node::Null));
  fs::create_symlink("../kept.png", "shots/frame-000002.png");
  const Result ok = RunLine(kCapture + "--audio null --frames 1-2 --out shots --text-screen");
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  for (const char* node : {"null", "shots/frame-000001.png", "shots/console.png"}) {
    EXPECT_EQ(TypeOf(node), S_IFCHR) << node;
  }
  EXPECT_EQ(TypeOf("shots/frame-000002.png"), S_IFLNK);
  EXPECT_GT(fs::file_size("kept.png"), 100u);

  struct Case {
    std::string args;
    std::string said;
  };
  const Case cases[] = {
      {"--audio full", "full: No space left on device"},
      {"--frames 1 --out shots --text-screen", "shots/frame-000001.png: No space left on device"},
  };
  fs::remove("shots/frame-000001.png");
  ASSERT_TRUE(MakeNode("shots/frame-000001.png", Node::Full));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunLine(kCapture + c.args);
    EXPECT_EQ(r.exitCode, 74) << r.err;
    EXPECT_EQ(r.err.rfind("preview-capture: cannot write " + c.said, 0), 0u) << r.err;
  }
  // A video goes into a device as a stream, after its progress line; the
  // full one refuses it at the end, in ffmpeg's words after the path.
  const Result video = RunLine(kCapture + "--video full --video-size 320x240");
  EXPECT_EQ(video.exitCode, 74) << video.err;
  EXPECT_NE(video.err.find("preview-capture: cannot write full: "), std::string::npos) << video.err;
  EXPECT_EQ(TypeOf("full"), S_IFCHR);
  EXPECT_EQ(TypeOf("null"), S_IFCHR);
  EXPECT_EQ(TypeOf("shots/frame-000001.png"), S_IFCHR);

  // The data set builder: a device and a link among its four files.
  fs::create_directories("set");
  ASSERT_TRUE(MakeNode("set/preview2.sfx", Node::Null));
  fs::create_symlink("../gfx.bin", "set/preview.gfx");
  const Result m = RunLine(PREVIEW_BIN_DIR "/preview-mkdata set");
  EXPECT_EQ(m.exitCode, 0) << m.err;
  EXPECT_EQ(TypeOf("set/preview2.sfx"), S_IFCHR);
  EXPECT_EQ(TypeOf("set/preview.gfx"), S_IFLNK);
  EXPECT_EQ(fs::file_size("gfx.bin"), fs::file_size(PREVIEW_DATA_DIR "/preview.gfx"));
  fs::remove("set/preview2.sfx");
  ASSERT_TRUE(MakeNode("set/preview2.sfx", Node::Full));
  const Result full = RunLine(PREVIEW_BIN_DIR "/preview-mkdata set");
  EXPECT_EQ(full.exitCode, 74);
  EXPECT_EQ(full.err, "preview-mkdata: cannot write set/preview2.sfx: No space left on device\n");
  EXPECT_EQ(TypeOf("set/preview2.sfx"), S_IFCHR);
  EXPECT_EQ(Hidden("."), std::vector<std::string>{});
  EXPECT_EQ(Hidden("set"), std::vector<std::string>{});
  EXPECT_EQ(Hidden("shots"), std::vector<std::string>{});
}

// "make one with: preview-mkdata DIR" works for a DIR not there yet.
TEST(OutputPrograms, TheDataSetBuilderMakesItsFolderAndTheFoldersAbove) {
  TempDir dir;
  const Result r = RunLine(PREVIEW_BIN_DIR "/preview-mkdata new/data/set");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile("new/data/set/preview.gfx"), ReadFile(PREVIEW_DATA_DIR "/preview.gfx"));
  WriteFile("plain", {1});
  const Result file = RunLine(PREVIEW_BIN_DIR "/preview-mkdata plain/set");
  EXPECT_EQ(file.exitCode, 74);
  EXPECT_EQ(file.err.rfind("preview-mkdata: cannot make plain/set: ", 0), 0u) << file.err;
  EXPECT_EQ(RunLine(PREVIEW_BIN_DIR "/preview-mkdata plain").exitCode, 2);
}

// The sound file is written as it is rendered; what comes out is the same
// soundtrack the machine keeps whole, sample for sample.
TEST(OutputPrograms, TheStreamedSoundFileIsTheSoundtrack) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  ASSERT_EQ(RunLine(PREVIEW_BIN_DIR "/preview-capture --answer y --until 20 --audio show.wav").exitCode, 0);
  host::VirtualHostOptions o;
  o.answer = "y";
  o.consoleToStdout = false;
  o.until = 20ull * host::kNsPerSecond;
  o.recordAudio = true;
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  RunProgram();
  const std::vector<uint8_t> file = ReadFile("show.wav");
  ASSERT_EQ(file.size(), 44u + 2 * 160000u);
  const std::vector<int16_t>& kept = vh.Soundtrack();
  EXPECT_GT(*std::max_element(kept.begin(), kept.end()), 5000);
  EXPECT_TRUE(file == capture::WavFileBytes(kept, o.audioRate));
}

// A WAV file's sizes are 32-bit: a run that outgrows them is refused, never
// written with its sizes cut short.
TEST(OutputPrograms, ASoundFileLongerThanAWavHoldsIsRefused) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  const Result r = RunLine(PREVIEW_BIN_DIR "/preview-capture --answer y --until 300000 --audio show.wav");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("preview-capture: --audio show.wav: this run is longer than a WAV file can hold "
                        "(at most 74.6 hours at 8000 Hz)",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists("show.wav"));
  // And while it is written: the limit is checked before a sample passes it.
  capture::WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open("long.wav", 8000, error)) << error;
  const int16_t one = 0;
  EXPECT_TRUE(wav.Add(&one, 1, error));
  EXPECT_FALSE(wav.Add(&one, capture::kWavMostSamples, error));
  EXPECT_EQ(error, "long.wav: longer than a WAV file can hold (at most 74.6 hours at 8000 Hz)");
  EXPECT_EQ(capture::WavHeader(0xFFFFFFF0ull, 8000, false).size(), 44u);
}

}  // namespace
