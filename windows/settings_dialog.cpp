/*
 * Shows the settings in a modal dialog and writes them back once OK finds them valid.
 * runSettingsDialog fills a DialogState from the registry and hands its address through
 * WM_INITDIALOG to dialogProcedure, which keeps it in DWLP_USER and creates the controls. From
 * then on the controls hold the user's changes and the state stays as it was read. OK has accept
 * check the controls and write them; Cancel ends the dialog with nothing written.
 */
#include "windows/settings_dialog.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "field/circle.h"
#include "field/seed.h"
#include "windows/settings.h"

namespace {
constexpr DWORD largest = 2147483647;

// The controls, in their tab order.
enum : int {
  // Starting at 100 keeps these clear of IDOK and IDCANCEL, which arrive in the same WM_COMMAND
  // switch.
  seedLabel = 100,
  seedEdit,
  randomCheck,
  lastSeedText,
  keepButton,
  ticksLabel,
  ticksEdit,
  lookCheck,
};

// The look the check box stands for: the one the registry holds, or that
// of the field's own size.
struct DialogState {
  Settings settings;
  std::optional<std::uint32_t> lastSeed;
  // Not 0 even when the settings hold no look: whether one is in use is told by
  // `settings.lookWidth`, and this pair is what ticking the box would store.
  int lookWidth = fieldWidth, lookHeight = fieldHeight;
};

// A control at x, y, width x height in dialog units, in the dialog's font.
HWND addControl(HWND dialog, int id, const wchar_t *className,
                const std::wstring &text, DWORD style, RECT place) {
  // `place` carries width and height in right and bottom. MapDialogRect scales each number by
  // itself, so sizes convert as positions do: with base units 8 pixels wide, x 130 becomes 260 and
  // width 93 becomes 186.
  MapDialogRect(dialog, &place);
  // The class name is made a wstring so that the text is compared, not the pointers. For a child
  // window the menu argument is its id.
  HWND control =
      CreateWindowExW(className == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0,
                      className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                      place.left, place.top, place.right, place.bottom, dialog,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  // The dialog hands its font only to controls in its template, so these have to be given it.
  SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0),
               FALSE);
  return control;
}

// Creation order is the tab order, and a label's & key moves the focus to the control after it, so
// each label must stay just before its edit field. Cancel has no WS_GROUP, which lets the arrow
// keys move between it and OK.
void addControls(HWND dialog, const DialogState &state) {
  const Settings &s = state.settings;
  addControl(dialog, seedLabel, L"STATIC", L"&Seed, 1 to 2147483647:", SS_LEFT,
             {7, 9, 120, 8});
  addControl(dialog, seedEdit, L"EDIT", std::to_wstring(s.seed),
             WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, {130, 7, 93, 14});
  addControl(dialog, randomCheck, L"BUTTON", L"A &new picture each time",
             WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, {7, 26, 216, 10});
  CheckDlgButton(dialog, randomCheck,
                 s.randomSeed ? BST_CHECKED : BST_UNCHECKED);
  // Without a last seed there is no keepButton, so its command can count on `lastSeed` holding a
  // value.
  if (state.lastSeed) {
    addControl(dialog, lastSeedText, L"STATIC",
               L"The last random picture was seed " +
                   std::to_wstring(*state.lastSeed) + L".",
               SS_LEFT, {17, 42, 150, 8});
    addControl(dialog, keepButton, L"BUTTON", L"&Keep it",
               WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, {170, 39, 53, 14});
  }
  addControl(dialog, ticksLabel, L"STATIC", L"&Ticks, 0 grows for ever:",
             SS_LEFT, {7, 61, 120, 8});
  addControl(dialog, ticksEdit, L"EDIT", std::to_wstring(s.ticks),
             WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, {130, 59, 93, 14});
  addControl(dialog, lookCheck, L"BUTTON",
             L"&Lines as on a " + std::to_wstring(state.lookWidth) + L"x" +
                 std::to_wstring(state.lookHeight) + L" screen",
             WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, {7, 78, 216, 10});
  // The width alone tells, as readSettings sets both sizes or neither.
  CheckDlgButton(dialog, lookCheck, s.lookWidth ? BST_CHECKED : BST_UNCHECKED);
  addControl(dialog, IDOK, L"BUTTON", L"OK",
             WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, {119, 97, 50, 14});
  addControl(dialog, IDCANCEL, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON,
             {173, 97, 50, 14});
}

// The field's text as a whole number from `low` to `high`; spaces around
// it are allowed, nothing else.
std::optional<DWORD> numberIn(HWND dialog, int id, DWORD low, DWORD high) {
  wchar_t text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  std::wstring t = text;
  const auto first = t.find_first_not_of(L" \t");
  if (first == std::wstring::npos)
    return std::nullopt;
  // For " 42 " `first` is 1 and the last digit is at 2, so two characters are kept.
  t = t.substr(first, t.find_last_not_of(L" \t") - first + 1);
  // Ten digits fit easily in 64 bits, so the range is checked on the true number: 4294967297 is
  // refused, where 32 bits would have wrapped it to 1. Leading zeros count towards the ten.
  if (t.size() > 10)
    return std::nullopt;
  std::uint64_t n = 0;
  for (const wchar_t c : t) {
    if (c < L'0' || c > L'9')
      return std::nullopt;
    n = n * 10 + std::uint64_t(c - L'0');
  }
  if (n < low || n > high)
    return std::nullopt;
  return DWORD(n);
}

// Says what the field takes, and puts the focus back on it.
void refuse(HWND dialog, int id, const wchar_t *what) {
  MessageBoxW(dialog, what, L"Orbelane", MB_OK | MB_ICONWARNING);
  // Unlike SetFocus, this message also keeps the dialog's default button right and selects the
  // field's text.
  SendMessageW(dialog, WM_NEXTDLGCTL,
               reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

// OK: the values checked, then written; false while one is refused.
bool accept(HWND dialog, const DialogState &state) {
  // The seed is checked even when a new picture each time is ticked, since it is stored either
  // way.
  const std::optional<DWORD> seed =
      numberIn(dialog, seedEdit, firstSeed, lastSeed);
  if (!seed) {
    refuse(dialog, seedEdit,
           L"The seed is a whole number from 1 to 2147483647.");
    return false;
  }
  const std::optional<DWORD> ticks = numberIn(dialog, ticksEdit, 0, largest);
  if (!ticks) {
    refuse(dialog, ticksEdit,
           L"Ticks is a whole number from 0 to 2147483647 (0 grows for "
           L"ever).");
    return false;
  }
  // Starts from the defaults, so an unticked look is written as 0 and 0, which reads back as none.
  Settings s;
  s.seed = *seed;
  s.randomSeed = IsDlgButtonChecked(dialog, randomCheck) == BST_CHECKED;
  s.ticks = long(*ticks);
  if (IsDlgButtonChecked(dialog, lookCheck) == BST_CHECKED) {
    s.lookWidth = state.lookWidth;
    s.lookHeight = state.lookHeight;
  }
  // On failure the dialog stays open with what the user entered.
  if (!writeSettings(s)) {
    MessageBoxW(dialog,
                L"The settings cannot be written to "
                L"HKCU\\Software\\Orbelane.",
                L"Orbelane", MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  // Null until WM_INITDIALOG has stored it, and messages such as WM_SETFONT come before that, so
  // it is used only for the commands of buttons.
  auto *state =
      reinterpret_cast<DialogState *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
  case WM_INITDIALOG:
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // Taken from lParam, as `state` was read before the pointer was stored and is still null here.
    addControls(dialog, *reinterpret_cast<DialogState *>(lParam));
    SendMessageW(dialog, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog, seedEdit)), TRUE);
    return FALSE; // the focus is set
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case IDOK:
      if (accept(dialog, *state))
        EndDialog(dialog, IDOK);
      return TRUE;
    // Esc and the close box arrive as this command too.
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    // Changes the two controls only; nothing is stored until OK.
    case keepButton:
      // The last random picture, drawn every time from now on.
      SetDlgItemTextW(dialog, seedEdit,
                      std::to_wstring(*state->lastSeed).c_str());
      CheckDlgButton(dialog, randomCheck, BST_UNCHECKED);
      return TRUE;
    default:
      return FALSE;
    }
  default:
    return FALSE;
  }
}

// An empty dialog in the system's dialog font; its controls are added as it
// starts. Words, as a template is read.
std::vector<WORD> dialogTemplate() {
  std::vector<WORD> t;
  // Low word first, as a DWORD lies in memory on Windows.
  auto dword = [&t](DWORD d) {
    t.push_back(LOWORD(d));
    t.push_back(HIWORD(d));
  };
  auto text = [&t](const wchar_t *s) {
    for (; *s; ++s)
      t.push_back(WORD(*s));
    t.push_back(0);
  };
  // The order of everything pushed from here on is the template's fixed layout. DS_SETFONT is what
  // makes the point size and font name at its end part of it.
  dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION |
        WS_SYSMENU);
  dword(0);                              // extended style
  t.push_back(0);                        // items: none, they are made in code
  for (const short n : {0, 0, 230, 118}) // x, y, width, height
    t.push_back(WORD(n));
  t.push_back(0); // no menu
  t.push_back(0); // the dialog class
  text(L"Orbelane settings");
  t.push_back(8); // points
  text(L"MS Shell Dlg");
  return t;
}
} // namespace

int runSettingsDialog(HWND owner, std::string &error) {
  DialogState state;
  state.settings = readSettings();
  state.lastSeed = readLastSeed();
  // A stored look replaces the field's own size, so OK writes back the same one.
  if (state.settings.lookWidth) {
    state.lookWidth = state.settings.lookWidth;
    state.lookHeight = state.settings.lookHeight;
  }
  const std::vector<WORD> words = dialogTemplate();
  // Templates are read from DWORD-aligned memory.
  std::vector<DWORD> aligned((words.size() + 1) / 2);
  // The size above is rounded up: the template's 43 words need 22 DWORDs, and 43 / 2 alone would
  // give 21 and cut off the last word.
  std::copy(words.begin(), words.end(),
            reinterpret_cast<WORD *>(aligned.data()));
  // The call returns only once the dialog has ended, so `state` and `aligned` outlive their use.
  // An owner that is no longer a window is replaced by none, as a bad one would make the call
  // fail.
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr),
      reinterpret_cast<const DLGTEMPLATE *>(aligned.data()),
      owner && IsWindow(owner) ? owner : nullptr, dialogProcedure,
      reinterpret_cast<LPARAM>(&state));
  // EndDialog is given IDOK or IDCANCEL, neither of them 0 or -1, so these two mean that the
  // dialog could not be shown. Cancel counts as success.
  if (result == -1 || result == 0) {
    error = "cannot show the settings dialog (error " +
            std::to_string(GetLastError()) + ")";
    return 1;
  }
  return 0;
}
