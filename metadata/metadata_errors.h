#pragma once
// Errors of the picture metadata reader. They share one base class so that a
// caller can tell damaged picture data apart from anything else that fails.
#include <stdexcept>
#include <string>

namespace bw {

class EMetadataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The picture data ends where more bytes are needed.
class EReadError : public EMetadataError {
 public:
  using EMetadataError::EMetadataError;
};

// The data handed to the JPEG segment walker does not begin with FF D8.
class EInvalidJPEGHeader : public EMetadataError {
 public:
  using EMetadataError::EMetadataError;
};

// An EXIF block too short for its TIFF header, or with a header that does not match.
class EInvalidTiffData : public EMetadataError {
 public:
  using EMetadataError::EMetadataError;
};

}  // namespace bw
