// Mesh files through Assimp, and what both library readers share: the check of
// a file's first bytes and the collection of triangles into facets.
#include "model/mesh_formats.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <optional>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "model/file_io.h"
#include "model/model.h"

namespace zpr {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// No zero bytes or other control characters but blanks: a text format's file.
bool isText(std::string_view head) {
  return std::none_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && !isBlank(c);
  });
}

// The first token of the first line that is neither blank nor a '#' comment.
std::string_view firstToken(std::string_view text) {
  for (;;) {
    text = skipBlanks(text);
    if (text.empty()) return {};
    if (text[0] != '#') break;
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end);
  }
  std::size_t n = 0;
  while (n < text.size() && !isBlank(text[n])) ++n;
  return text.substr(0, n);
}

bool looksLikeObj(std::string_view head) {
  if (!isText(head)) return false;
  // The statements an OBJ file opens with; anything else is another format.
  static constexpr std::array<std::string_view, 16> kKeywords{"v",  "vt", "vn", "vp",     "f",      "l",
                                                              "p",  "o",  "g",  "s",      "mtllib", "usemtl",
                                                              "cstype", "deg", "curv", "surf"};
  const std::string_view token = firstToken(head);
  return std::find(kKeywords.begin(), kKeywords.end(), token) != kKeywords.end();
}

// "OFF", with the optional prefixes of the format's variants (COFF, NOFF, STOFF...).
bool looksLikeOff(std::string_view head) {
  if (!isText(head)) return false;
  std::string_view token = firstToken(head);
  if (token.size() < 3 || token.substr(token.size() - 3) != "OFF") return false;
  token.remove_suffix(3);
  return token.find_first_not_of("STCN4n") == std::string_view::npos;
}

std::string_view stripBom(std::string_view text) { return startsWith(text, "\xEF\xBB\xBF") ? text.substr(3) : text; }

// Assimp's hint: the extension without its dot.
std::string hintOf(std::string_view extension) {
  std::string hint(extension.substr(extension.empty() || extension[0] != '.' ? 0 : 1));
  for (char& c : hint) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hint;
}

std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// Triangulated, with the node transforms applied to the vertices; indices and
// counts validated before the scene is handed out. Points and lines stay (and
// are skipped), so that a file of them alone is told apart from a damaged one.
constexpr unsigned kImportFlags =
    aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure;

StlContent facetsOfScene(const aiScene* scene, ModelFormat format) {
  if (scene == nullptr) throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
  FacetSink sink(format);
  const auto point = [](const aiVector3D& p) { return Vector3f{p.x, p.y, p.z}; };
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* mesh = scene->mMeshes[i];
    if (mesh == nullptr || mesh->mVertices == nullptr) continue;
    for (unsigned j = 0; j < mesh->mNumFaces; ++j) {
      const aiFace& face = mesh->mFaces[j];
      if (face.mNumIndices != 3) continue;
      const unsigned* k = face.mIndices;
      // Validated by Assimp already; a reader never trusts an index it did not check.
      if (k[0] >= mesh->mNumVertices || k[1] >= mesh->mNumVertices || k[2] >= mesh->mNumVertices)
        throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
      sink.add(point(mesh->mVertices[k[0]]), point(mesh->mVertices[k[1]]), point(mesh->mVertices[k[2]]));
    }
  }
  return sink.finish();
}

template <typename Read>
StlContent readWithAssimp(ModelFormat format, Read read) {
  try {
    Assimp::Importer importer;
    return facetsOfScene(read(importer), format);
  } catch (const NumberedError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ModelFileError(err::kOutOfMemory, format, ModelProblem::Damaged);
  } catch (const std::exception&) {
    throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
  }
}

void checkHead(std::string_view head, ModelFormat format, std::string_view extension) {
  if (head.empty()) throw ModelFileError(err::kPastEnd, format, ModelProblem::Empty);
  if (!LooksLikeFormat(format, head, extension)) throw ModelFileError(err::kFormat, format, ModelProblem::NotThisFormat);
}

// The lines of `text` that hold more than blanks and are not '#' comments.
std::size_t dataLines(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = skipBlanks(text.substr(0, end));
    if (!line.empty() && line[0] != '#') ++n;
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return n;
}

// `text` from its first character that is neither blank nor in a '#' comment.
std::string_view skipComments(std::string_view text) {
  for (;;) {
    text = skipBlanks(text);
    if (text.empty() || text[0] != '#') return text;
    const std::size_t end = text.find('\n');
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
}

// The number at the start of `text`, the text after it; nothing when none is there.
std::optional<unsigned long long> leadingCount(std::string_view& text) {
  text = skipBlanks(text);
  unsigned long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{}) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return v;
}

// The last line when the bytes do not end with a line end; nothing when they do.
std::optional<std::string_view> unterminatedLastLine(std::string_view bytes) {
  if (bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r') return std::nullopt;
  const std::size_t end = bytes.find_last_of("\r\n");
  return end == std::string_view::npos ? bytes : bytes.substr(end + 1);
}

std::vector<std::string_view> tokensOf(std::string_view line) {
  std::vector<std::string_view> tokens;
  for (line = skipBlanks(line); !line.empty(); line = skipBlanks(line)) {
    std::size_t n = 0;
    while (n < line.size() && !isBlank(line[n])) ++n;
    tokens.push_back(line.substr(0, n));
    line.remove_prefix(n);
  }
  return tokens;
}

// A whole number token: "1.5e" or "-" is one cut short.
bool isNumber(std::string_view token) {
  double v = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  return ec == std::errc{} && end == token.data() + token.size();
}

bool isInteger(std::string_view token) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  return ec == std::errc{} && end == token.data() + token.size();
}

// An OBJ vertex reference: v, v/vt, v//vn or v/vt/vn.
bool isObjReference(std::string_view token) {
  const std::size_t a = token.find('/');
  if (a == std::string_view::npos) return isInteger(token);
  const std::size_t b = token.find('/', a + 1);
  if (!isInteger(token.substr(0, a))) return false;
  if (b == std::string_view::npos) return isInteger(token.substr(a + 1));
  const std::string_view texture = token.substr(a + 1, b - a - 1);
  return (texture.empty() || isInteger(texture)) && isInteger(token.substr(b + 1));
}

// Whether an OBJ statement is whole: its keyword one of the format's, with the
// numbers or references it needs, none of them cut.
bool isWholeObjStatement(std::string_view line) {
  const std::vector<std::string_view> t = tokensOf(line);
  if (t.empty() || t[0][0] == '#') return true;
  const std::string_view key = t[0];
  const auto all = [&](auto test) { return std::all_of(t.begin() + 1, t.end(), test); };
  if (key == "v" || key == "vn") return t.size() >= 4 && all(isNumber);
  if (key == "vt" || key == "vp") return t.size() >= 2 && all(isNumber);
  if (key == "f") return t.size() >= 4 && all(isObjReference);
  if (key == "l") return t.size() >= 3 && all(isObjReference);
  if (key == "p") return t.size() >= 2 && all(isObjReference);
  static constexpr std::array<std::string_view, 9> kNamed{"o", "g", "s", "mtllib", "usemtl", "cstype", "deg", "curv", "surf"};
  return std::find(kNamed.begin(), kNamed.end(), key) != kNamed.end() && t.size() >= 2;
}

// An OFF or ASCII PLY line that starts with a count of what follows (a face's
// vertex count) and holds fewer.
bool isShortCountedLine(std::string_view line) {
  const std::vector<std::string_view> t = tokensOf(line);
  if (t.empty() || !isInteger(t[0])) return false;
  long long n = 0;
  std::from_chars(t[0].data(), t[0].data() + t[0].size(), n);
  return n > 0 && static_cast<long long>(t.size()) - 1 < n;
}

// An OBJ file has no counts and no end mark: a file cut short shows it only
// in its last line, left without its line end and not a whole statement (a
// face cut in its references, a number cut in its digits).
bool objEndsEarly(std::string_view bytes) {
  const std::optional<std::string_view> last = unterminatedLastLine(bytes);
  return last && !isWholeObjStatement(*last);
}

// ASCII PLY and OFF state their element counts in their header and hold one
// element a line; Assimp reads such a file cut short as far as it goes (or
// with elements of zeros), so the lines are counted first. Other forms (binary
// PLY, the OFF variants with other layouts) are left to the library.
std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(k)]);
  return v;
}

// A ZIP package (3MF) ends with its end-of-central-directory record: its
// signature, 18 bytes and a comment of the length it gives. `tail` holds the
// file's last bytes, as many as such a record can take.
bool zipEndsEarly(std::string_view tail) {
  constexpr std::size_t kRecord = 22;
  for (std::size_t at = tail.rfind("PK\x05\x06"); at != std::string_view::npos && at + kRecord <= tail.size();
       at = at == 0 ? std::string_view::npos : tail.rfind("PK\x05\x06", at - 1)) {
    const std::size_t comment = static_cast<unsigned char>(tail[at + 20]) | (static_cast<unsigned char>(tail[at + 21]) << 8);
    if (at + kRecord + comment == tail.size()) return false;
  }
  return true;
}

// Whether the file was cut short, as far as its format can tell: `head` is
// the whole file for the counted formats (ASCII PLY, OFF) and at least its
// first bytes for the others, `tail` its last bytes (up to a ZIP record's
// reach), `size` its length.
bool endsEarly(ModelFormat format, std::string_view head, std::string_view tail, long long size) {
  if (format == ModelFormat::Obj) return objEndsEarly(tail);
  if (format == ModelFormat::ThreeMf) return zipEndsEarly(tail);
  // A binary glTF file gives its length in its header.
  if (format == ModelFormat::Gltf && startsWith(head, "glTF") && head.size() >= 12)
    return littleEndian32(head, 8) > static_cast<unsigned long long>(size);
  if (format == ModelFormat::Ply || format == ModelFormat::Off) {
    // A last face cut within its vertex list.
    const std::optional<std::string_view> last = unterminatedLastLine(tail);
    if (last && isText(*last) && isShortCountedLine(*last)) return true;
  }
  const std::string_view bytes = head;
  if (format == ModelFormat::Ply) {
    const std::size_t header = bytes.find("end_header");
    if (header == std::string_view::npos) return true;  // the header itself cut (Assimp loops on it)
    if (bytes.find("format ascii") > header) return false;
    unsigned long long expected = 0;
    for (std::size_t at = bytes.find("\nelement "); at < header; at = bytes.find("\nelement ", at + 1)) {
      std::string_view rest = bytes.substr(at + 9);
      rest = skipBlanks(rest);
      rest.remove_prefix(std::min(rest.find_first_of(" \t"), rest.size()));  // the element's name
      if (const auto n = leadingCount(rest)) expected += *n;
    }
    const std::size_t data = bytes.find('\n', header);
    return dataLines(data == std::string_view::npos ? std::string_view{} : bytes.substr(data + 1)) < expected;
  }
  if (format == ModelFormat::Off) {
    std::string_view rest = skipComments(bytes);
    if (!startsWith(rest, "OFF") || (rest.size() > 3 && !isBlank(rest[3]))) return false;  // the variants
    rest = skipComments(rest.substr(3));
    const auto vertices = leadingCount(rest), faces = leadingCount(rest);
    if (!vertices || !faces) return false;
    const std::size_t line = rest.find('\n');
    return dataLines(line == std::string_view::npos ? std::string_view{} : rest.substr(line + 1)) < *vertices + *faces;
  }
  return false;
}

void checkComplete(ModelFormat format, std::string_view head, std::string_view tail, long long size) {
  if (endsEarly(format, head, tail, size)) throw ModelFileError(err::kPastEnd, format, ModelProblem::EndsEarly);
}

// The most of a file's end that endsEarly looks at.
constexpr std::size_t kTailBytes = 22 + 65535;

// What the child process sends back: a kind, then the facets and bounds or
// the error's number and problem.
enum class ChildAnswer : std::int32_t { Read = 0, ModelError = 1, OtherError = 2 };

bool writeAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

template <typename T>
bool send(int fd, const T& value) {
  return writeAll(fd, &value, sizeof value);
}

[[noreturn]] void answerAndExit(int fd, const std::function<StlContent()>& read) {
  // A fault in the library ends this process as the system ends it, whatever
  // handlers the program installed.
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(signal, SIG_DFL);
  bool sent = false;
  try {
    const StlContent content = read();
    const std::uint64_t n = content.model.facets.size();
    sent = send(fd, ChildAnswer::Read) && send(fd, n) && send(fd, content.boundsMin) && send(fd, content.boundsMax) &&
           writeAll(fd, content.model.facets.data(), n * sizeof(Facet));
  } catch (const ModelFileError& e) {
    sent = send(fd, ChildAnswer::ModelError) && send(fd, std::int32_t(e.number)) && send(fd, e.problem);
  } catch (const NumberedError& e) {
    sent = send(fd, ChildAnswer::OtherError) && send(fd, std::int32_t(e.number));
  } catch (const std::bad_alloc&) {
    sent = send(fd, ChildAnswer::ModelError) && send(fd, std::int32_t(err::kOutOfMemory)) &&
           send(fd, ModelProblem::Damaged);
  } catch (...) {
    sent = send(fd, ChildAnswer::ModelError) && send(fd, std::int32_t(err::kBadRecord)) &&
           send(fd, ModelProblem::Damaged);
  }
  ::_exit(sent ? 0 : 1);  // no destructors, no atexit handlers of the parent's objects
}

// The answer's bytes, in order; false when they run out.
class Answer {
 public:
  explicit Answer(std::string bytes) : bytes_(std::move(bytes)) {}
  template <typename T>
  bool take(T& out) {
    return takeBytes(&out, sizeof out);
  }
  bool takeBytes(void* out, std::size_t n) {
    if (bytes_.size() - at_ < n) return false;
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

StlContent decodeAnswer(Answer& answer, ModelFormat format) {
  const ModelFileError damaged(err::kBadRecord, format, ModelProblem::Damaged);
  ChildAnswer kind{};
  if (!answer.take(kind)) throw damaged;
  std::int32_t number = 0;
  if (kind == ChildAnswer::ModelError) {
    ModelProblem problem{};
    if (!answer.take(number) || !answer.take(problem)) throw damaged;
    throw ModelFileError(number, format, problem);
  }
  if (kind == ChildAnswer::OtherError) {
    if (!answer.take(number)) throw damaged;
    throw FileError(number);
  }
  std::uint64_t n = 0;
  StlContent content;
  if (kind != ChildAnswer::Read || !answer.take(n) || !answer.take(content.boundsMin) ||
      !answer.take(content.boundsMax) || answer.left() != n * sizeof(Facet))
    throw damaged;
  content.model.facets.resize(n);
  answer.takeBytes(content.model.facets.data(), n * sizeof(Facet));
  completeFacets(content.model);
  return content;
}

}  // namespace

StlContent ReadIsolated(ModelFormat format, const std::function<StlContent()>& read, double seconds) {
  int fds[2];
  if (::pipe(fds) != 0) throw ModelFileError(err::kOutOfMemory, format, ModelProblem::Damaged);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw ModelFileError(err::kOutOfMemory, format, ModelProblem::Damaged);
  }
  if (child == 0) {
    ::close(fds[0]);
    answerAndExit(fds[1], read);
  }
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string bytes;
  char chunk[1 << 16];
  bool late = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    pollfd ready{fds[0], POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    const ssize_t k = ::read(fds[0], chunk, sizeof chunk);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(k));
  }
  ::close(fds[0]);
  if (late) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) throw ModelFileError(err::kBadRecord, format, ModelProblem::TooSlow);
  // A child that crashed or aborted inside the library sent nothing whole.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
  Answer answer(std::move(bytes));
  return decodeAnswer(answer, format);
}

void FacetSink::add(Vector3f a, Vector3f b, Vector3f c) {
  for (const Vector3f& v : {a, b, c})
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      throw ModelFileError(err::kOverflow, format_, ModelProblem::NotFinite);
  Facet f;
  f.v1 = a;
  f.v2 = b;
  f.v3 = c;
  f.normal = unitVector(cross(subtract(b, a), subtract(c, a)));
  content_.model.facets.push_back(f);
  for (const Vector3f& v : {a, b, c}) updateBounds(content_.boundsMin, content_.boundsMax, v);
}

StlContent FacetSink::finish() {
  if (content_.model.facets.empty()) throw ModelFileError(err::kFormat, format_, ModelProblem::NoFacets);
  completeFacets(content_.model);
  return std::move(content_);
}

bool LooksLikeFormat(ModelFormat format, std::string_view head, std::string_view extension) {
  head = head.substr(0, std::min<std::size_t>(head.size(), 4096));
  switch (format) {
    case ModelFormat::Stl: return true;  // the STL readers check their own
    case ModelFormat::Obj: return looksLikeObj(head);
    case ModelFormat::Ply: return startsWith(head, "ply\n") || startsWith(head, "ply\r");
    case ModelFormat::Off: return looksLikeOff(head);
    case ModelFormat::ThreeMf: return startsWith(head, "PK\x03\x04");  // a ZIP package
    case ModelFormat::Gltf:
      if (hintOf(extension) == "glb") return startsWith(head, "glTF");
      return startsWith(skipBlanks(stripBom(head)), "{");
    case ModelFormat::Step: return IsStepContent(head);
    case ModelFormat::Iges: {
      // Fixed 80-column records; the first is of the start section, 'S' in column 73.
      const std::size_t end = head.find_first_of("\r\n");
      const std::string_view line = head.substr(0, end);
      return isText(line) && line.size() >= 73 && line[72] == 'S';
    }
  }
  return false;
}

StlContent ReadMeshBytes(std::string_view bytes, ModelFormat format, std::string_view extension, double seconds) {
  checkHead(bytes, format, extension);
  checkComplete(format, bytes, bytes.substr(bytes.size() - std::min(bytes.size(), kTailBytes)),
                static_cast<long long>(bytes.size()));
  const std::string hint = hintOf(extension);
  const auto read = [&] {
    return readWithAssimp(format, [&](Assimp::Importer& importer) {
      return importer.ReadFileFromMemory(bytes.data(), bytes.size(), kImportFlags, hint.c_str());
    });
  };
  return ReadIsolated(format, read, seconds);
}

StlContent ReadMeshFile(const std::string& path, ModelFormat format) {
  const std::string extension = extensionOf(path);
  {
    InputFile file(path);
    // The counted formats are read whole for their count; of the others the
    // first bytes and the last.
    const bool counted = format == ModelFormat::Ply || format == ModelFormat::Off;
    const long long size = counted ? file.size() : std::min<long long>(file.size(), 4096);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.readExactly(bytes.data(), bytes.size());
    checkHead(bytes, format, extension);
    std::string tail(static_cast<std::size_t>(std::min<long long>(file.size(), kTailBytes)), '\0');
    file.readExactlyAt(file.size() - static_cast<long long>(tail.size()), tail.data(), tail.size());
    checkComplete(format, bytes, tail, file.size());
  }
  return ReadIsolated(format, [&] {
    return readWithAssimp(format, [&](Assimp::Importer& importer) { return importer.ReadFile(path, kImportFlags); });
  });
}

}  // namespace zpr
