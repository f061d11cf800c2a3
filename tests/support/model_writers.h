// Writers of the mesh formats beyond STL (OBJ, PLY, OFF, 3MF, glTF), written
// here from the formats' descriptions so that the readers are tested on files
// the tests made themselves. Each writes the facets' vertices as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/types.h"

namespace zpr::testing {

// The model as shared vertices and triangles of indices into them.
struct IndexedMesh {
  std::vector<Vector3f> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// Merges vertices by exact coordinates, without a tolerance: corners that differ in the last bit
// stay separate points. A cube of 12 facets has 36 corners and yields 8 points.
inline IndexedMesh Indexed(const FacetModel& m) {
  IndexedMesh out;
  std::map<std::tuple<float, float, float>, std::uint32_t> index;
  const auto of = [&](Vector3f v) {
    // The size is read before the point is added, so it is the index the new point will get; for a
    // known vertex nothing is inserted and its old index comes back.
    const auto [it, added] = index.try_emplace({v.x, v.y, v.z}, std::uint32_t(out.points.size()));
    if (added) out.points.push_back(v);
    return it->second;
  };
  // Braces evaluate left to right, so points are numbered in order of first use and the winding of
  // the facet is kept.
  for (const Facet& f : m.facets) out.triangles.push_back({of(f.v1), of(f.v2), of(f.v3)});
  return out;
}

inline std::string Num(float v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

inline std::string ObjText(const FacetModel& m) {
  const IndexedMesh mesh = Indexed(m);
  std::string text = "# written by the tests\no body\n";
  for (const Vector3f& p : mesh.points) text += "v " + Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + "\n";
  // OBJ counts vertices from 1, hence the + 1; the other writers here use the indices as they are.
  for (const auto& t : mesh.triangles)
    text += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
  return text;
}

inline std::string OffText(const FacetModel& m) {
  const IndexedMesh mesh = Indexed(m);
  // The header line holds the counts of vertices, faces and edges; the edge count is left at 0.
  // Each face line below starts with its number of corners.
  std::string text = "OFF\n" + std::to_string(mesh.points.size()) + " " + std::to_string(mesh.triangles.size()) + " 0\n";
  for (const Vector3f& p : mesh.points) text += Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + "\n";
  for (const auto& t : mesh.triangles)
    text += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
  return text;
}

// Copies the value in the machine's byte order. The binary formats here are little-endian, so the
// output is right on little-endian machines only. The width follows from T, which is why callers
// cast to the exact field type.
template <typename T>
void AppendRaw(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

inline std::string PlyBytes(const FacetModel& m, bool binary) {
  const IndexedMesh mesh = Indexed(m);
  // The header declares the layout the loops below must follow: three floats per vertex, then per
  // face a one-byte count and 4-byte indices. In binary that is 12 bytes a vertex and 13 a face,
  // starting right after the newline of "end_header".
  std::string out = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") + " 1.0\n" +
                    "element vertex " + std::to_string(mesh.points.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\n" + "element face " +
                    std::to_string(mesh.triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Vector3f& p : mesh.points) {
    if (binary) {
      AppendRaw(out, p.x);
      AppendRaw(out, p.y);
      AppendRaw(out, p.z);
    } else {
      out += Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + "\n";
    }
  }
  for (const auto& t : mesh.triangles) {
    if (binary) {
      AppendRaw(out, std::uint8_t(3));
      for (std::uint32_t k : t) AppendRaw(out, std::int32_t(k));
    } else {
      out += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    }
  }
  return out;
}

// Turns each group of three bytes into four digits of six bits and fills a short last group with
// '='. The single byte "M" (0x4D) gives the values 19 and 16, so "TQ==".
inline std::string Base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte keeps values from 0x80 up from being sign-extended into the
    // upper bits.
    std::uint32_t n = std::uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= std::uint8_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= std::uint8_t(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// glTF 2.0: positions (float) and indices (unsigned int) in one buffer, as a
// data URI in the JSON (.gltf) or as the binary chunk of a .glb.
inline std::string GltfBytes(const FacetModel& m, bool glb) {
  const IndexedMesh mesh = Indexed(m);
  std::string buffer;
  // The bounds start from the first point, so the model needs at least one facet. glTF requires
  // them for the position accessor.
  Vector3f lo = mesh.points[0], hi = mesh.points[0];
  for (const Vector3f& p : mesh.points) {
    AppendRaw(buffer, p.x);
    AppendRaw(buffer, p.y);
    AppendRaw(buffer, p.z);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // Where the indices begin. Positions take 12 bytes each, so this is a multiple of 4, as 4-byte
  // indices need.
  const std::size_t positionBytes = buffer.size();
  for (const auto& t : mesh.triangles)
    for (std::uint32_t k : t) AppendRaw(buffer, k);
  // Without a uri, the first buffer of a .glb refers to its binary chunk.
  const std::string uri = glb ? "" : ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer) + "\"";
  const std::string json =
      "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
      "\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) + uri + "}],"
      "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positionBytes) +
      ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) +
      ",\"byteLength\":" + std::to_string(buffer.size() - positionBytes) + ",\"target\":34963}],"
      "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(mesh.points.size()) +
      ",\"type\":\"VEC3\",\"min\":[" + Num(lo.x) + "," + Num(lo.y) + "," + Num(lo.z) + "],\"max\":[" + Num(hi.x) +
      "," + Num(hi.y) + "," + Num(hi.z) + "]},{\"bufferView\":1,\"componentType\":5125,\"count\":" +
      std::to_string(mesh.triangles.size() * 3) + ",\"type\":\"SCALAR\"}]}";
  if (!glb) return json;
  // Chunks must end on a 4-byte boundary: JSON is filled with spaces, binary data with zeros. The
  // chunk lengths below include this padding.
  std::string padded = json;
  while (padded.size() % 4 != 0) padded += ' ';
  while (buffer.size() % 4 != 0) buffer += '\0';
  std::string out = "glTF";
  AppendRaw(out, std::uint32_t(2));
  // Total length: the 12-byte file header, then an 8-byte header and the data for each chunk. With
  // 604 bytes of JSON and 72 of binary data it is 704.
  AppendRaw(out, std::uint32_t(12 + 8 + padded.size() + 8 + buffer.size()));
  AppendRaw(out, std::uint32_t(padded.size()));
  out += "JSON" + padded;
  AppendRaw(out, std::uint32_t(buffer.size()));
  // The explicit length keeps the zero byte in the chunk type; a plain literal would end after
  // three characters and shift the data.
  out += std::string("BIN\0", 4) + buffer;
  return out;
}

// The CRC-32 that ZIP uses, computed bit by bit from the low end. "123456789" gives 0xCBF43926,
// and empty input gives 0.
inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= std::uint8_t(c);
    // The bracket is a mask: all ones if the low bit is set, otherwise zero, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A ZIP archive of stored (uncompressed) entries.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, directory;
  for (const auto& [name, data] : entries) {
    // The offset is taken before the entry is written, since the directory must point at the
    // entry's local header.
    const std::uint32_t offset = std::uint32_t(out.size()), crc = Crc32(data), size = std::uint32_t(data.size());
    // The run of fields that local header and directory record share, in the same order. The size
    // appears twice because stored data is as long compressed as uncompressed.
    const auto common = [&](std::string& s) {
      AppendRaw(s, std::uint16_t(20));  // version needed
      AppendRaw(s, std::uint16_t(0));   // flags
      AppendRaw(s, std::uint16_t(0));   // stored
      AppendRaw(s, std::uint32_t(0));   // time, date
      AppendRaw(s, crc);
      AppendRaw(s, size);
      AppendRaw(s, size);
      AppendRaw(s, std::uint16_t(name.size()));
      AppendRaw(s, std::uint16_t(0));  // extra
    };
    // A local header is 30 bytes plus the name. An entry "a" holding 3 bytes takes 34, so the next
    // entry starts at offset 34.
    AppendRaw(out, std::uint32_t(0x04034b50));
    common(out);
    out += name + data;
    AppendRaw(directory, std::uint32_t(0x02014b50));
    AppendRaw(directory, std::uint16_t(20));  // made by
    common(directory);
    AppendRaw(directory, std::uint16_t(0));  // comment
    AppendRaw(directory, std::uint16_t(0));  // disk
    AppendRaw(directory, std::uint16_t(0));  // internal attributes
    AppendRaw(directory, std::uint32_t(0));  // external attributes
    AppendRaw(directory, offset);
    directory += name;
  }
  // Taken before the directory is appended: the end record gives its position, from which readers
  // find the entries.
  const std::uint32_t start = std::uint32_t(out.size());
  out += directory;
  AppendRaw(out, std::uint32_t(0x06054b50));
  AppendRaw(out, std::uint16_t(0));
  AppendRaw(out, std::uint16_t(0));
  // Entries on this disk and in total, equal in a single-part archive; both fields are 16 bits
  // wide.
  AppendRaw(out, std::uint16_t(entries.size()));
  AppendRaw(out, std::uint16_t(entries.size()));
  AppendRaw(out, std::uint32_t(directory.size()));
  AppendRaw(out, start);
  AppendRaw(out, std::uint16_t(0));
  return out;
}

// 3MF: the model's XML in a ZIP package with its content types and relationship.
inline std::string ThreeMfBytes(const FacetModel& m) {
  const IndexedMesh mesh = Indexed(m);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xml:lang=\"en-US\" "
      "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n<resources>\n<object id=\"1\" "
      "type=\"model\">\n<mesh>\n<vertices>\n";
  for (const Vector3f& p : mesh.points)
    xml += "<vertex x=\"" + Num(p.x) + "\" y=\"" + Num(p.y) + "\" z=\"" + Num(p.z) + "\"/>\n";
  xml += "</vertices>\n<triangles>\n";
  for (const auto& t : mesh.triangles)
    xml += "<triangle v1=\"" + std::to_string(t[0]) + "\" v2=\"" + std::to_string(t[1]) + "\" v3=\"" +
           std::to_string(t[2]) + "\"/>\n";
  // The build item must name the id of the object above, or the mesh would not be part of the
  // build.
  xml += "</triangles>\n</mesh>\n</object>\n</resources>\n<build>\n<item objectid=\"1\"/>\n</build>\n</model>\n";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
      "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Target=\"/3D/3dmodel.model\" "
      "Id=\"rel0\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
  // The relationship's target and this entry's name must agree, apart from the leading slash; a
  // reader that follows the relationship finds the model through it.
  return Zip({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"3D/3dmodel.model", xml}});
}

}  // namespace zpr::testing
