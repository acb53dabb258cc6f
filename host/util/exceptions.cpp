/*
 * Keeps the text of each exception inside the object, so the pointer from what() holds only while
 * that object lives and its text is unchanged.
 */
#include "host/util/exceptions.h"

#include <utility>

#include "host/util/strings.h"

namespace Util::Exceptions {

ApplicationException::ApplicationException(long resultCode) : resultCode_(resultCode) {}
ApplicationException::ApplicationException(ApplicationException const& other) = default;
ApplicationException& ApplicationException::operator=(ApplicationException const& other) = default;
ApplicationException::~ApplicationException() = default;

const char* ApplicationException::what() const noexcept { return message_.c_str(); }

// The narrow text is made from the member, as the parameter is already moved from; this needs
// message_ declared before narrow_ in the class.
ManagedException::ManagedException(std::wstring message)
    : message_(std::move(message)), narrow_(MakeNarrowString(std::wstring_view(message_))) {}
ManagedException::ManagedException(ManagedException const& other) = default;
ManagedException& ManagedException::operator=(ManagedException const& other) = default;
ManagedException::~ManagedException() = default;

const char* ManagedException::what() const noexcept { return narrow_.c_str(); }

}  // namespace Util::Exceptions
