#pragma once
// An update as a publisher puts it on the test server: version.txt, update.ini
// with each file's size and hash, signed as update.ini.minisig, and each
// listed file with its signature made under its local name.
#include <string>
#include <vector>

#include "support/signing_key.h"
#include "support/update_server.h"
#include "update/content_hash.h"
#include "update/update_manifest.h"

namespace bw::test {

struct TPublishedFile {
  TPublishedFile(std::string name, int runValue = 0, std::string contentText = {},
                 std::string address = {}, EHashKind kind = EHashKind::Blake2b512)
      : localName(std::move(name)),
        run(runValue),
        content(std::move(contentText)),
        remoteFile(std::move(address)),
        hashKind(kind) {}
  std::string localName;
  int run = 0;
  std::string content;     // empty: "new " + localName
  std::string remoteFile;  // empty: the server's files/<localName>
  EHashKind hashKind = EHashKind::Blake2b512;

  std::string Content() const { return content.empty() ? "new " + localName : content; }
};

inline std::string HashHex(const std::string& content, EHashKind kind) {
  TContentHasher hasher(kind);
  hasher.Update(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  return HexText(hasher.Final());
}

// update.ini for these files, for `version`.
inline std::string ManifestText(const TUpdateServer& server, const std::string& version,
                                const std::vector<TPublishedFile>& files) {
  std::string text = "[main]\r\nfiles=" + std::to_string(files.size()) + "\r\nversion=" + version +
                     "\r\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const TPublishedFile& file = files[i];
    const std::string address =
        file.remoteFile.empty() ? server.Address("files/" + file.localName) : file.remoteFile;
    text += "[" + ManifestSection(static_cast<int32_t>(i + 1)) + "]\r\nlocalname=" +
            file.localName + "\r\nremotefile=" + address + "\r\nrun=" + std::to_string(file.run) +
            "\r\nsize=" + std::to_string(file.Content().size()) + "\r\n" +
            (file.hashKind == EHashKind::Blake2b512 ? "blake2b=" : "sha256=") +
            HashHex(file.Content(), file.hashKind) + "\r\n";
  }
  return text;
}

inline void ServeSignedManifest(TUpdateServer& server, const TSigningKey& key,
                                const std::string& text, const std::string& how = "") {
  server.Serve("brindlewick_1/update.ini", text, how);
  server.Serve("brindlewick_1/update.ini.minisig", key.SignAs(text, "update.ini"));
}

inline void ServeSignedFile(TUpdateServer& server, const TSigningKey& key, const std::string& name,
                            const std::string& content, const std::string& how = "") {
  server.Serve("files/" + name, content, how);
  server.Serve("files/" + name + ".minisig", key.SignAs(content, name));
}

// version.txt, the signed manifest and every file it lists at the server's
// own address.
inline void Publish(TUpdateServer& server, const TSigningKey& key, const std::string& version,
                    const std::vector<TPublishedFile>& files) {
  server.Serve("brindlewick_1/version.txt", version);
  ServeSignedManifest(server, key, ManifestText(server, version, files));
  for (const TPublishedFile& file : files)
    if (file.remoteFile.empty()) ServeSignedFile(server, key, file.localName, file.Content());
}

}  // namespace bw::test
