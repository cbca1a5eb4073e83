#pragma once

#include <QString>

#include <memory>

class QSettings;

// The settings the window and tessaly-search share: the [Tessaly] section of
// Marrowind/Tessaly.conf in the user's configuration folder.

// Every key, in one place; the values are text.
// TextCache=0 switches off the cache and both its indexes; TextCacheMB limits
// the cache's size, in MB (read by cache/cachelimit.h's rule).
inline constexpr char16_t kTextCacheSetting[] = u"TextCache";
inline constexpr char16_t kTextCacheMBSetting[] = u"TextCacheMB";
// Tesseract's languages ("eng+deu"), English until the user picks others.
inline constexpr char16_t kOcrLanguagesSetting[] = u"OcrLanguages";
inline constexpr char16_t kDefaultOcrLanguages[] = u"eng";
// How long text recognition took a page here, for the next question.
inline constexpr char16_t kOcrSecondsSetting[] = u"OcrSecondsPerPage";
// The matching check boxes, remembered ("0" or "1").
inline constexpr char16_t kExactCharactersSetting[] = u"ExactCharacters";
inline constexpr char16_t kWholeWordsSetting[] = u"WholeWords";
// The page preview: whether it was open ("0" or "1") and its size and place
// (Qt's saved geometry, in base64).
inline constexpr char16_t kPreviewOpenSetting[] = u"PreviewOpen";
inline constexpr char16_t kPreviewPlaceSetting[] = u"PreviewPlace";
// The splash at start-up; "1" (not "0") means hide it.
inline constexpr char16_t kShowAgainSetting[] = u"ShowAgain";

// Where they are kept.
QString SettingsFile();

// Said after the file's name when OpenSettings refuses it.
inline constexpr char16_t kSettingsNotRegular[] =
    u"not a regular file, so the settings were not read: the defaults hold";

// The settings, in their section, for reading and writing; none when the
// file is there but is not a regular file (a FIFO would keep the program
// waiting in open() for a writer, a device would give anything), which is
// then not opened at all and the defaults hold.
std::unique_ptr<QSettings> OpenSettings();
