#pragma once
// A minisign key pair of the test's own, made with minisign itself
// (unencrypted), and signatures made with it.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "testgen/run_program.h"

namespace bw::test {

class TSigningKey {
 public:
  TSigningKey() {
    testgen::RunProgram({"minisign", "-G", "-W", "-p", folder_ / "key.pub", "-s", folder_ / "key"});
    std::ifstream pub(folder_ / "key.pub");
    std::getline(pub, publicKey_);
    std::getline(pub, publicKey_);
  }
  // A key made elsewhere (the build's test key): its secret key file.
  explicit TSigningKey(const std::string& secretKeyPath) : secretKeyPath_(secretKeyPath) {}

  // The base64 key line the program is given.
  const std::string& PublicKey() const { return publicKey_; }

  // The .minisig text for `content`: minisign's default form, or its legacy
  // form, with the trusted comment given.
  std::string Sign(const std::string& content, bool legacy = false,
                   const std::string& trustedComment = "timestamp:0\tfile:test") const {
    const std::string file = folder_ / "signed";
    WriteFile(file, content);
    std::vector<std::string> argv = {"minisign", "-S",          "-s", SecretKey(),
                                     "-m",       file,          "-x", file + ".minisig",
                                     "-t",       trustedComment};
    if (legacy) argv.push_back("-l");
    testgen::RunProgram(argv);
    return ReadSignature(file + ".minisig");
  }

  // The .minisig text minisign writes by default for `content` kept in a
  // file called `name`: its trusted comment is
  // "timestamp:<seconds>\tfile:<name>\thashed".
  std::string SignAs(const std::string& content, const std::string& name) const {
    const std::string file = folder_ / name;
    WriteFile(file, content);
    testgen::RunProgram({"minisign", "-S", "-s", SecretKey(), "-m", file, "-x", file + ".minisig"});
    return ReadSignature(file + ".minisig");
  }

 private:
  static std::string ReadSignature(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string SecretKey() const {
    return secretKeyPath_.empty() ? folder_ / "key" : secretKeyPath_;
  }

  TTempFolder folder_;
  std::string publicKey_;
  std::string secretKeyPath_;
};

}  // namespace bw::test
