/*
 * Keeps one xkbcommon keymap for the whole program and answers key and character questions from
 * it. LGetKeyboardLayoutData loads it lazily: from the X server's core keyboard when the
 * application runs on X11, else compiled from the default names. The first server load installs a
 * native event filter, and that filter drops the keymap on a keyboard or mapping change so the
 * next call reloads it. LTranslateKeyCode reads one key under given modifiers and group through a
 * fresh xkb_state. LFindKeyCodeForChar searches the keymap level by level. The base-character
 * functions combine the two and upper-case the result. All state lives in one function-local
 * static with no locking.
 */
#include "gui/qt/LQtKeyboardLayout.h"

#include "gui/framework/LKey.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QChar>
#include <QGuiApplication>

#include <vector>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The context is created once and reused across reloads. failed stops further attempts until
// LForgetKeyboardLayout clears it. An xkbEventBase of 0 means no XKB base has been recorded, so
// the filter matches only core events.
struct LayoutCache
{
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    bool failed = false;
    bool fromServer = false;
    QGuiApplication* watched = nullptr; // the application whose events the filter sees
    uint8_t xkbEventBase = 0;
};

LayoutCache& Cache()
{
    static LayoutCache cache;
    return cache;
}

// XKB's own event codes (the second byte of its events).
constexpr uint8_t kXkbNewKeyboardNotify = 0;
constexpr uint8_t kXkbMapNotify = 1;
// The core X protocol's MappingNotify event code.
constexpr uint8_t kCoreMappingNotify = 34;

// The server tells every client when the keyboard or its layout changed;
// the toolkit has asked for those events, so a filter sees them too.
class LayoutChangeFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // Only XCB events are examined; returning false in every case lets the toolkit process the
        // event as well.
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit of response_type marks an event sent by another client; masking it lets
        // those events count too.
        const uint8_t code = event->response_type & 0x7F;
        const LayoutCache& cache = Cache();
        // The keymap is dropped, not reloaded here; the next lookup through LGetKeyboardLayoutData
        // loads the new one.
        if (code == kCoreMappingNotify ||
            (cache.xkbEventBase != 0 && code == cache.xkbEventBase &&
             (event->pad0 == kXkbNewKeyboardNotify || event->pad0 == kXkbMapNotify)))
            LForgetKeyboardLayout();
        return false;
    }
};

xkb_keymap* LoadFromServer(LayoutCache& cache)
{
    auto* app = qGuiApp;
    auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    // Without a GUI application or an X11 connection this returns null, and the caller compiles
    // the keymap from names instead.
    if (connection == nullptr)
        return nullptr;
    uint8_t eventBase = 0;
    // Fails when the server lacks a new enough XKB extension; the extension's first event code
    // comes back in eventBase.
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase,
                                     nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return nullptr;
    // Recorded before the filter exists, so that the filter can recognise XKB events from its
    // first call.
    cache.xkbEventBase = eventBase;
    // The static filter is installed once per application object, so reloads after a change do not
    // add it again.
    if (cache.watched != app) {
        static LayoutChangeFilter filter;
        app->installNativeEventFilter(&filter);
        cache.watched = app;
    }
    return xkb_x11_keymap_new_from_device(cache.context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

xkb_keymap* Keymap()
{
    return LGetKeyboardLayoutData();
}

// Returns 0 for keysyms without a character, for code points above 0xFFFF and for surrogates. For
// example, the keysym of `a` gives 0x61.
char16_t Utf16Of(xkb_keysym_t sym)
{
    const uint32_t c = xkb_keysym_to_utf32(sym);
    // Shortcut codes hold one UTF-16 unit.
    return c < 0x10000 && !(c >= 0xD800 && c < 0xE000) ? static_cast<char16_t>(c) : 0;
}

// For example, group 3 on a key with two layouts gives 1; a negative group gives 0.
xkb_layout_index_t GroupOfKey(xkb_keymap* keymap, xkb_keycode_t key, int group)
{
    const xkb_layout_index_t count = xkb_keymap_num_layouts_for_key(keymap, key);
    if (count == 0)
        return 0;
    // Groups beyond a key's own wrap round, as the server does by default.
    return static_cast<xkb_layout_index_t>(group < 0 ? 0 : group) % count;
}

} // namespace

xkb_keymap* LGetKeyboardLayoutData()
{
    LayoutCache& cache = Cache();
    if (cache.keymap != nullptr)
        return cache.keymap;
    if (cache.failed)
        return nullptr;
    // The context survives LForgetKeyboardLayout, so only the keymap is rebuilt after a change.
    if (cache.context == nullptr)
        cache.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (cache.context != nullptr) {
        cache.keymap = LoadFromServer(cache);
        // True only when the server load succeeded; a fallback keymap's key codes need not match
        // the server's.
        cache.fromServer = cache.keymap != nullptr;
        // The names come from XKB_DEFAULT_RULES, _MODEL, _LAYOUT, _VARIANT
        // and _OPTIONS, else the library's defaults.
        if (cache.keymap == nullptr)
            cache.keymap = xkb_keymap_new_from_names(cache.context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    cache.failed = cache.keymap == nullptr;
    return cache.keymap;
}

bool LKeyboardLayoutIsServers()
{
    return LGetKeyboardLayoutData() != nullptr && Cache().fromServer;
}

void LForgetKeyboardLayout()
{
    LayoutCache& cache = Cache();
    if (cache.keymap != nullptr)
        xkb_keymap_unref(cache.keymap);
    cache.keymap = nullptr;
    cache.failed = false;
    cache.fromServer = false;
}

char16_t LTranslateKeyCode(int keyCode, uint32_t modifiers, bool capsLock, int group)
{
    xkb_keymap* keymap = Keymap();
    if (keymap == nullptr || keyCode <= 0)
        return 0;
    const auto key = static_cast<xkb_keycode_t>(keyCode);
    // A new state on each call carries no latched or locked modifiers from earlier keys.
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr)
        return 0;
    xkb_mod_mask_t mask = 0;
    // Modifier names the keymap lacks are skipped, leaving their bit out of the mask.
    auto add = [&](const char* name) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        if (index != XKB_MOD_INVALID)
            mask |= xkb_mod_mask_t{1} << index;
    };
    if (modifiers & LKey::kShift)
        add(XKB_MOD_NAME_SHIFT);
    if (capsLock)
        add(XKB_MOD_NAME_CAPS);
    if (modifiers & LKey::kCommand)
        add(XKB_MOD_NAME_CTRL);
    if (modifiers & LKey::kOption)
        add(XKB_MOD_NAME_ALT);
    if (modifiers & LKey::kControl)
        add(XKB_MOD_NAME_LOGO);
    // All modifiers, Caps Lock included, are passed as depressed; the group is passed as the
    // locked layout.
    xkb_state_update_mask(state, mask, 0, 0, 0, 0, GroupOfKey(keymap, key, group));
    // The keysym's character, not xkb_state_key_get_utf32: that one turns
    // Ctrl+letter into a control character.
    const char16_t c = Utf16Of(xkb_state_key_get_one_sym(state, key));
    xkb_state_unref(state);
    return c;
}

int LFindKeyCodeForChar(char16_t ch, int group, bool shifted)
{
    xkb_keymap* keymap = Keymap();
    if (keymap == nullptr || ch == 0)
        return 0;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    xkb_level_index_t maxLevels = 0;
    for (xkb_keycode_t key = first; key <= last; ++key) {
        const xkb_layout_index_t layout = GroupOfKey(keymap, key, group);
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
        if (levels > maxLevels)
            maxLevels = levels;
    }
    // The shifted level (1) first when asked for, then every level in order.
    std::vector<xkb_level_index_t> order;
    // For example, with shifted and four levels the order is 1, 0, 2, 3. Without shifted it is 0,
    // 1, 2, 3. With a single level it is only 0.
    if (shifted && maxLevels > 1)
        order.push_back(1);
    for (xkb_level_index_t level = 0; level < maxLevels; ++level)
        if (!(shifted && level == 1))
            order.push_back(level);
    for (xkb_level_index_t level : order) {
        // Within one level the lowest key code wins. A key with fewer levels yields no keysyms for
        // the higher ones.
        for (xkb_keycode_t key = first; key <= last; ++key) {
            const xkb_layout_index_t layout = GroupOfKey(keymap, key, group);
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
            for (int i = 0; i < count; ++i)
                if (Utf16Of(syms[i]) == ch)
                    return static_cast<int>(key);
        }
    }
    return 0;
}

char16_t LBaseCharacterOfKeyCode(int keyCode, int group)
{
    // No modifiers and no Caps Lock; a key typing `a` gives `A`.
    const char16_t c = LTranslateKeyCode(keyCode, 0, false, group);
    return c != 0 ? QChar(c).toUpper().unicode() : 0;
}

char16_t LBaseCharacterOf(char16_t ch, bool shifted)
{
    // The search uses group 0. Without a key, or when the key's base character is 0, the result
    // falls back to `ch` upper-cased.
    if (const int keyCode = LFindKeyCodeForChar(ch, 0, shifted))
        if (const char16_t base = LBaseCharacterOfKeyCode(keyCode))
            return base;
    return QChar(ch).toUpper().unicode();
}
