/*
 * Puts the status of an image load into words: fixed text for the known codes, the engine's own
 * explanation when the reader is missing, the bare number otherwise.
 */
#include "host/images/image_status.h"

#include "host/images/image_engine.h"

namespace Korv::Images {

std::wstring DescribeImageStatus(ErrorStatus status) {
  // The image codes are constants cast into ErrorStatus, so the switch compares plain integers.
  switch (static_cast<int>(status)) {
    case eOk: return L"loaded";
    case eImageFileNotFound: return L"file not found";
    case eImageFileUnreadable: return L"file cannot be read";
    case eImageFileNotAnImage: return L"not an image file";
    case eImageFileDamaged: return L"image header cut short or damaged";
    case eImageNoFileName: return L"no file name";
    case eImageReaderMissing: return LoadedImageEngine().CannotBeReadHere();
    default: return L"status " + std::to_wstring(static_cast<int>(status));
  }
}

}  // namespace Korv::Images
