// Signatures made by minisign itself, and what becomes of them when any part
// is changed.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/signing_key.h"
#include "update/update_error.h"

namespace bw::test {
namespace {

// Feeds the content to TFileHasher in two halves and returns the final hash. The second call takes
// size minus size/2, so an odd length loses no byte: the 21-byte test content goes in as 10 bytes,
// then 11.
std::array<uint8_t, kFileHashBytes> HashOf(const std::string& content) {
  TFileHasher hasher;
  // In two pieces, as a download arrives.
  const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
  hasher.Update(bytes, content.size() / 2);
  hasher.Update(bytes + content.size() / 2, content.size() - content.size() / 2);
  return hasher.Final();
}

// The n-th line of a signature file (from 0), without its line end.
std::string& Line(std::vector<std::string>& lines, size_t n) { return lines.at(n); }

// Splits on '\n' only, so a '\r' stays at the end of its line. A text ending in '\n' gives no
// empty last line, because start then equals the size: "a\nb\n" and "a\nb" both give {"a", "b"}.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Puts the line end after every line, the last included, so splitting and then joining with the
// default end gives back a text that ends in '\n'.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// One way of altering the four signature lines, and whether verification must still pass
// afterwards. The name becomes the test's name.
struct TChange {
  const char* name;
  std::function<std::string(std::vector<std::string>& lines)> change;
  bool accepted;
};

const TChange kChanges[] = {
    {"Unchanged", [](auto& lines) { return JoinLines(lines); }, true},
    {"CrLfLineEnds", [](auto& lines) { return JoinLines(lines, "\r\n"); }, true},
    {"LastLineWithoutItsEnd",
     [](auto& lines) {
       std::string text = JoinLines(lines);
       // Drops the final '\n', so the global signature line ends the text bare.
       text.pop_back();
       return text;
     },
     true},
    {"OtherUntrustedComment",
     [](auto& lines) {
       Line(lines, 0) = "untrusted comment: anything at all";
       return JoinLines(lines);
     },
     true},
    {"NoUntrustedCommentLine",
     [](auto& lines) {
       lines.erase(lines.begin());
       return JoinLines(lines);
     },
     false},
    {"ExtraLine",
     [](auto& lines) {
       lines.push_back("");
       return JoinLines(lines);
     },
     false},
    {"SignatureNotBase64",
     [](auto& lines) {
       // '*' lies outside the base64 alphabet.
       Line(lines, 1)[5] = '*';
       return JoinLines(lines);
     },
     false},
    {"SignatureTruncated",
     [](auto& lines) {
       // Removes one whole four-character base64 group, so the line still decodes but is too
       // short.
       Line(lines, 1).resize(Line(lines, 1).size() - 4);
       return JoinLines(lines);
     },
     false},
    {"SignatureWithTrailingBlank",
     [](auto& lines) {
       Line(lines, 1) += " ";
       return JoinLines(lines);
     },
     false},
    {"SignatureByteChanged",
     [](auto& lines) {
       char& c = Line(lines, 1)[40];
       // Swaps between 'A' and 'B', so the character changes whatever it was before.
       c = c == 'A' ? 'B' : 'A';
       return JoinLines(lines);
     },
     false},
    {"KeyIdChanged",
     [](auto& lines) {
       char& c = Line(lines, 1)[4];
       c = c == 'A' ? 'B' : 'A';
       return JoinLines(lines);
     },
     false},
    {"TrustedCommentChanged",
     [](auto& lines) {
       Line(lines, 2) += "!";
       return JoinLines(lines);
     },
     false},
    {"GlobalSignatureChanged",
     [](auto& lines) {
       // The global signature covers the signature and trusted comment, so changing it alone must
       // also be refused.
       char& c = Line(lines, 3)[10];
       c = c == 'A' ? 'B' : 'A';
       return JoinLines(lines);
     },
     false},
    {"GlobalSignatureMissing",
     [](auto& lines) {
       lines.pop_back();
       return JoinLines(lines);
     },
     false},
    {"Empty", [](auto&) { return std::string(); }, false},
};

class TSignatureChange : public testing::TestWithParam<TChange> {
 protected:
  // A single key is made for the whole suite and shared by every parameter; the teardown deletes
  // it.
  static void SetUpTestSuite() { key_ = new TSigningKey; }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }
  static TSigningKey* key_;
};
TSigningKey* TSignatureChange::key_ = nullptr;

TEST_P(TSignatureChange, IsAcceptedOnlyWhenUnharmed) {
  const std::string content = "a file of the update\n";
  std::vector<std::string> lines = SplitLines(key_->Sign(content));
  ASSERT_EQ(lines.size(), 4u);
  const std::string signature = GetParam().change(lines);
  const TMinisignKey key = ParseMinisignKey(key_->PublicKey());
  // Wrapped in a lambda so the same call runs under either expectation.
  const auto verify = [&] { VerifyMinisignSignature(key, signature, HashOf(content), "the file"); };
  if (GetParam().accepted)
    EXPECT_NO_THROW(verify());
  else
    EXPECT_THROW(verify(), EUpdateFailed);
}

INSTANTIATE_TEST_SUITE_P(Minisign, TSignatureChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<TChange>& info) {
                           return info.param.name;
                         });

TEST(Minisign, KeyLinesThatAreNotKeys) {
  TSigningKey key;
  // A leading blank and a trailing line end around a real key still parse.
  EXPECT_NO_THROW(ParseMinisignKey(" " + key.PublicKey() + "\n"));
  // An empty line, a cut key, a key with extra characters, a comment line, and a line shaped like
  // a key but not base64.
  const std::vector<std::string> lines = {
      std::string(), key.PublicKey().substr(0, 50), key.PublicKey() + "AAAA",
      "untrusted comment: minisign public key", "RW" + std::string(54, '*')};
  for (const std::string& line : lines) EXPECT_THROW(ParseMinisignKey(line), EUpdateFailed) << line;
}

// A signature made by minisign's default for a file called "prog" holds for
// that name only.
TEST(Minisign, TheDefaultTrustedCommentNamesTheSignedFile) {
  TSigningKey signer;
  const TMinisignKey key = ParseMinisignKey(signer.PublicKey());
  const std::string content = "the new program";
  const std::string signature = signer.SignAs(content, "prog");
  const std::string comment = VerifyMinisignSignature(key, signature, HashOf(content), "prog");
  // The trusted comment that verification returns starts with the timestamp field.
  EXPECT_EQ(comment.substr(0, 10), "timestamp:");
  EXPECT_NO_THROW(VerifySignatureOfNamedFile(key, signature, HashOf(content), "prog", "prog"));
  // The name must match exactly: a different case, an added suffix, a shorter prefix and an
  // unrelated name are all refused.
  for (const char* other : {"Prog", "prog.so", "pro", "libhelper.so.1"})
    EXPECT_THROW(VerifySignatureOfNamedFile(key, signature, HashOf(content), other, other),
                 EUpdateFailed)
        << other;
}

TEST(Minisign, TrustedCommentFields) {
  struct TComment {
    const char* comment;
    bool namesProg;
  };
  // A comment names "prog" only when one tab-separated field is exactly "file:prog". Spaces do not
  // separate fields, and a trailing blank or newline belongs to the field, as do case and any text
  // before "file:".
  const TComment comments[] = {
      {"timestamp:1700000000\tfile:prog\thashed", true},
      {"file:prog", true},
      {"file:prog\tversion 2", true},
      {"a\tfile:prog", true},
      {"timestamp:1700000000\tfile:prog-helper\thashed", false},
      {"timestamp:1700000000\tfile:libhelper.so.1\thashed", false},
      {"file:prog ", false},
      {"file: prog", false},
      {"file:PROG", false},
      {"file:prog\n", false},
      {"the file:prog", false},
      {"timestamp:1 file:prog hashed", false},
      {"", false},
  };
  for (const TComment& c : comments)
    EXPECT_EQ(TrustedCommentNamesFile(c.comment, "prog"), c.namesProg) << c.comment;
}

}  // namespace
}  // namespace bw::test
