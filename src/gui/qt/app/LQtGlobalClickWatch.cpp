#include "gui/qt/app/LQtGlobalClickWatch.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

// The parts of the X input extension (version 2) this watch uses; libxcb's
// generated binding for it is not a build dependency of ours, so the two
// requests are written out here.
xcb_extension_t gInputExtension = {"XInputExtension", 0};
constexpr uint8_t kQueryVersion = 47;
constexpr uint8_t kSelectEvents = 46;
constexpr uint16_t kAllMasterDevices = 1;
constexpr uint16_t kRawButtonPress = 15;
constexpr uint8_t kGenericEvent = 35;

struct QueryVersionRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint16_t majorVersion;
    uint16_t minorVersion;
};

struct SelectEventsRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t window;
    uint16_t maskCount;
    uint16_t pad;
    uint16_t device;
    uint16_t maskLength; // in 4-byte units
    uint32_t mask;
};

xcb_connection_t* Connection(void* handle)
{
    return static_cast<xcb_connection_t*>(handle);
}

unsigned int Send(xcb_connection_t* connection, void* request, size_t size, uint8_t opcode, bool isVoid)
{
    // The library writes its own header fields in front of the request.
    iovec parts[4] = {};
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = (-size) & 3;
    const xcb_protocol_request_t protocol = {2, &gInputExtension, opcode, static_cast<uint8_t>(isVoid)};
    return xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

} // namespace

LQtGlobalClickWatch::LQtGlobalClickWatch(std::function<void()> onPress, QObject* parent)
    : QObject(parent), onPress_(std::move(onPress))
{
}

LQtGlobalClickWatch::~LQtGlobalClickWatch()
{
    Stop();
}

bool LQtGlobalClickWatch::Start()
{
    if (connection_ != nullptr)
        return true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr)
            xcb_disconnect(connection);
        return false;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &gInputExtension);
    if (extension == nullptr || extension->present == 0) {
        xcb_disconnect(connection);
        return false;
    }
    inputOpcode_ = extension->major_opcode;

    // Raw events reach a root-window listener even while another client
    // holds a grab from version 2.1 on; 2.2 is what servers offer now.
    QueryVersionRequest version = {0, 0, 0, 2, 2};
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(
        connection, Send(connection, &version, sizeof version, kQueryVersion, false), &error);
    const bool versionOk = reply != nullptr && error == nullptr;
    std::free(reply);
    std::free(error);
    if (!versionOk) {
        xcb_disconnect(connection);
        return false;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return false;
    }
    SelectEventsRequest select = {};
    select.window = screens.data->root;
    select.maskCount = 1;
    select.device = kAllMasterDevices;
    select.maskLength = 1;
    select.mask = 1u << kRawButtonPress;
    const xcb_void_cookie_t cookie = {Send(connection, &select, sizeof select, kSelectEvents, true)};
    error = xcb_request_check(connection, cookie);
    if (error != nullptr) {
        std::free(error);
        xcb_disconnect(connection);
        return false;
    }
    xcb_flush(connection);

    connection_ = connection;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    return true;
}

void LQtGlobalClickWatch::Stop()
{
    if (connection_ == nullptr)
        return;
    // Stopping may come from the press being reported, inside the
    // notifier's own signal.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    // The server forgets the selection with the connection.
    xcb_disconnect(Connection(connection_));
    connection_ = nullptr;
}

void LQtGlobalClickWatch::Drain()
{
    bool pressed = false;
    while (connection_ != nullptr) {
        xcb_generic_event_t* event = xcb_poll_for_event(Connection(connection_));
        if (event == nullptr)
            break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(event);
        uint16_t type = 0;
        uint32_t button = 0;
        std::memcpy(&type, bytes + 8, sizeof type);
        std::memcpy(&button, bytes + 16, sizeof button);
        // Buttons 4 to 7 are the wheel's steps, not clicks.
        if ((event->response_type & 0x7F) == kGenericEvent && bytes[1] == inputOpcode_ &&
            type == kRawButtonPress && (button < 4 || button > 7))
            pressed = true;
        std::free(event);
    }
    if (connection_ != nullptr && xcb_connection_has_error(Connection(connection_)) != 0)
        Stop();
    if (pressed && onPress_)
        onPress_();
}
