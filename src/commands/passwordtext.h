#pragma once

// What the window says about password-protected files, kept in one place so
// that tests can compare it exactly.
namespace tessaly::PasswordText {
// The closing message's offer; %1 is the number of files.
inline constexpr char16_t kOfferOne[] = u"Enter a password for the password-protected file?";
inline constexpr char16_t kOfferMany[] =
    u"Enter a password for the %1 password-protected files? It is tried on each of them.";
// After a password that did not open every file, which are named above it.
inline constexpr char16_t kOfferAnother[] = u"Try another password?";
// The password box; %1 is the file's name, or the number of files.
inline constexpr char16_t kPromptOne[] = u"Password for %1:";
inline constexpr char16_t kPromptMany[] = u"Password for the %1 password-protected files:";
}  // namespace tessaly::PasswordText
