#pragma once
// The add-in's process-wide state, shared by its bands, helpers and page filters,
// and the helpers for texts and error boxes.

#include "platform/browser/atl.h"
#include "platform/browser/mfc.h"
#include "platform/settings.h"
#include "locale/I18n.h"
#include "server/Nolvex.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TranslatorPool;

inline constexpr CLSID CLSID_NWBand{0x4b7e61a4, 0x91c5, 0x4f0a, {0xb3, 0xd2, 0x5e, 0x8c, 0x17, 0xa9, 0xf0, 0x46}};
inline constexpr CLSID CLSID_NWHelper{0x4b7e61a0, 0x91c5, 0x4f0a, {0xb3, 0xd2, 0x5e, 0x8c, 0x17, 0xa9, 0xf0, 0x46}};
inline constexpr CLSID CLSID_NWMimeFilter{0x4b7e619f, 0x91c5, 0x4f0a, {0xb3, 0xd2, 0x5e, 0x8c, 0x17, 0xa9, 0xf0, 0x46}};
inline constexpr GUID LIBID_NOLVEXWEBLib{0x6F2A41C8, 0x3B7D, 0x4E95, {0xA1, 0xC6, 0x52, 0xD8, 0xE0, 0xB7, 0xF3, 0x94}};
inline constexpr IID IID_INWBand{0x6F2A41C9, 0x3B7D, 0x4E95, {0xA1, 0xC6, 0x52, 0xD8, 0xE0, 0xB7, 0xF3, 0x94}};
inline constexpr IID IID_INWHelper{0x6F2A41CA, 0x3B7D, 0x4E95, {0xA1, 0xC6, 0x52, 0xD8, 0xE0, 0xB7, 0xF3, 0x94}};
inline constexpr IID IID_INWMimeFilter{0x6F2A41CB, 0x3B7D, 0x4E95, {0xA1, 0xC6, 0x52, 0xD8, 0xE0, 0xB7, 0xF3, 0x94}};

// The add-in's name: string 100, the error boxes' caption, the settings section.
inline constexpr const char* kAddinName = "NolvexWeb";
// The toolbars' message: the translation mode changed.
inline constexpr UINT WM_NV_MODECHANGED = 0x500;
// Where the help pages lie unless the installation's "HelpSite" says otherwise;
// "/%02x/kwq/" with the user-interface language follows.
inline constexpr const char* kHelpSite = "http://www.zarvek.example";

// The add-in's server module (object and lock counts of this server).
ServerModule& AddinModule();

// Everything below but the two flags is guarded by the add-in lock.
struct SharedState {
  bool initialised = false;
  std::vector<DWORD> threads;
  ISettings* settings = nullptr;
  IUserSettings* userSettings = nullptr;
  II18n* i18n = nullptr;
  IClassFactory* serverFactory = nullptr;
  std::string dirRoot;
  std::string version;
  std::string helpSite;
  BYTE ui = 0;
  WORD from = 0;
  WORD to = 0;
  // The user was told that pages come untranslated, and none was translated since.
  bool untranslatedTold = false;
  // Filters hold the pool too; the last holder stops it.
  std::shared_ptr<TranslatorPool> pool;
};

extern SharedState g_State;
extern LONG g_HasUpgrade;
extern std::atomic<LONG> g_TranslationMode;
extern std::atomic<LONG> g_UploaderRegistered;
extern std::vector<WORD> g_LanguagePairs;
extern std::vector<std::string> g_LanguagePairNames;
extern std::vector<std::string> g_NoTranslatePrefixes;
extern std::vector<HWND> g_VisibleToolbars;
extern std::string g_HelpBaseUrl;

// The add-in lock.
std::recursive_mutex& AddinLock();

void InitSharedState();
void ReleaseThreadState();
void BroadcastModeChange();
std::string LoadUiText(const char* key);
void ShowErrorBox(HRESULT code);
// Tells the user what went wrong and what the add-in did about it: the text of
// `key`, then what it concerns (when given) and the code.
void ShowProblemBox(const char* key, HRESULT code, const std::string& what = {});

// A language pair as the add-in stores it: source and target codes.
struct LanguagePair {
  WORD from = 0;
  WORD to = 0;
  bool operator==(const LanguagePair&) const = default;
};
// The pair to translate with, given the stored one and the installed ones
// (source << 8 | target): the stored pair while the installation has it (or
// while what it has is unknown), else the only installed pair, else none.
std::optional<LanguagePair> ChosenPair(LanguagePair stored, const std::vector<WORD>& installed);
// The add-in has a pair to translate with.
bool HasLanguagePair();

// The pool while the shared state holds one, else null.
std::shared_ptr<TranslatorPool> CurrentPool();
