// A small drag source of the X11 direct-save protocol (XDS) for the tests:
// a square window; a drag that starts in it offers "XdndDirectSave0" (and,
// when asked, application/octet-stream) to whatever XDND window it is
// dropped on. When the receiver asks for the selection in the direct-save
// type, the source reads the address the receiver wrote into its window's
// property and writes the files into that folder, slowly and under an
// exclusive lock when asked, then answers "S"; or it answers "F" or "E"
// without writing. Each step is printed on one line for the test to read.
//
//   xds_drag_source [--at X,Y] [--name NAME] [--write NAME=FILE]... [--steps N]
//                   [--step-ms MS] [--answer S|F|E] [--octet FILE]
//
// Exits 0 once the receiver finished the drop (its verdict is printed) or
// the drag was released where nothing took it; an alarm ends it after two
// minutes whatever happens, so a test never hangs on it.

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Command-line settings. ParseOptions fills them before the window exists; the window setup,
// SaveFiles and WriteSlowly read them afterwards.
struct Options
{
    // Root position of the window's top-left corner, set by --at.
    int x = 0;
    int y = 0;
    // The name proposed to the receiver in the XdndDirectSave0 property. A --write entry with
    // exactly this name goes to the full address the receiver writes back; any other name goes
    // into that address's folder.
    std::string name = "promised.txt";
    std::vector<std::pair<std::string, std::string>> writes; // name, file whose bytes it gets
    // Each file is written in this many chunks; values below 1 count as 1.
    int steps = 1;
    int stepMs = 0;
    // 'S' writes the files and answers "S"; any other character is sent back as the answer without
    // writing anything.
    char answer = 'S';
    // Empty means application/octet-stream is neither offered nor served.
    std::string octet;
};

// Shared by every function below. main sets them once, before the first event is handled.
xcb_connection_t* gConnection = nullptr;
xcb_window_t gWindow = XCB_WINDOW_NONE;
xcb_window_t gRoot = XCB_WINDOW_NONE;
Options gOptions;

// Interns one atom with a blocking round trip. Returns XCB_ATOM_NONE when no reply comes back.
xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        gConnection, xcb_intern_atom(gConnection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// InternAtoms fills A at startup, before any other code reads it.
struct Atoms
{
    xcb_atom_t aware, enter, position, status, leave, drop, finished, selection, typeList, actionCopy,
        directSave, textPlain, octetStream, targets;
} A;

// Flushes after each line so a test reading a pipe sees it immediately, instead of waiting for the
// block buffer to fill.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Returns the value only when it is 8-bit data. At most 4096 four-byte units (16384 bytes) are
// read. A missing property or another format gives an empty string.
std::string Property(xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        gConnection, xcb_get_property(gConnection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    std::string value;
    if (reply && reply->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

// The XDND version a window takes drops with, 0 when it takes none.
uint32_t AwareVersion(xcb_window_t window)
{
    // Reads one 32-bit unit of type ATOM; its first value is the version.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        gConnection, xcb_get_property(gConnection, 0, window, A.aware, XCB_ATOM_ATOM, 0, 1), nullptr);
    uint32_t version = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        version = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return version;
}

// The window under the root position that takes XDND drops, searched from
// the top-level (or its window manager's frame) down.
xcb_window_t TargetAt(int x, int y, uint32_t* version)
{
    // The search starts at the root and descends one child per pass.
    xcb_window_t window = gRoot;
    // Stops after 16 levels so the search always ends.
    for (int depth = 0; depth < 16; ++depth) {
        // Translating the root position into this window gives the child of this window that
        // contains the point.
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            gConnection,
            xcb_translate_coordinates(gConnection, gRoot, window, static_cast<int16_t>(x),
                                      static_cast<int16_t>(y)),
            nullptr);
        const xcb_window_t child = reply ? reply->child : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        std::free(reply);
        // Nothing is under the pointer, or the pointer is over this source window itself; either
        // way there is no target.
        if (child == XCB_WINDOW_NONE || child == gWindow)
            return XCB_WINDOW_NONE;
        // The topmost window on the path that has XdndAware wins, even when deeper children have
        // it too.
        if ((*version = AwareVersion(child)) != 0)
            return child;
        window = child;
    }
    return XCB_WINDOW_NONE;
}

// With propagate 0 and an empty mask, the event goes to the client that created the target window.
// The flush sends it right away.
void Send(xcb_window_t target, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3,
          uint32_t d4)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    event.data.data32[4] = d4;
    xcb_send_event(gConnection, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(gConnection);
}

// Turns each "%XX" into one byte; for example "a%20b" becomes "a b". Every other character is
// copied unchanged.
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Writes one file in steps under an exclusive lock; false when it cannot.
bool WriteSlowly(const std::string& path, const std::string& bytes)
{
    // O_EXCL makes the call fail when the file already exists, so no existing file is overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The lock is held until every chunk is written, so another process that locks the file waits
    // until the file is complete.
    flock(fd, LOCK_EX);
    const size_t steps = static_cast<size_t>(gOptions.steps < 1 ? 1 : gOptions.steps);
    // Rounds up. For example, 10 bytes in 3 steps gives a chunk of 4, written as 4, 4 and 2. Empty
    // bytes give a chunk of 0 and no pass at all, which leaves an empty file and returns true.
    const size_t chunk = (bytes.size() + steps - 1) / steps;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size(); done += chunk) {
        const size_t size = std::min(chunk, bytes.size() - done);
        ok = write(fd, bytes.data() + done, size) == static_cast<ssize_t>(size);
        // The pause also follows the last chunk.
        if (gOptions.stepMs > 0)
            usleep(static_cast<useconds_t>(gOptions.stepMs) * 1000);
    }
    flock(fd, LOCK_UN);
    close(fd);
    return ok;
}

// The answer to a request in the direct-save type: the files written where
// the receiver said.
char SaveFiles()
{
    // The receiver replaced the proposed name in this window's property with its address.
    const std::string address = Property(gWindow, A.directSave);
    Say("uri " + address);
    // The address is printed even when the answer is forced and nothing is written.
    if (gOptions.answer != 'S')
        return gOptions.answer;
    if (address.rfind("file://", 0) != 0)
        return 'E';
    const size_t slash = address.find('/', 7);
    if (slash == std::string::npos)
        return 'E';
    const std::string path = PercentDecoded(address.substr(slash));
    const std::string folder = path.substr(0, path.rfind('/'));
    std::vector<std::pair<std::string, std::string>> writes = gOptions.writes;
    // Without --write, one file with the proposed name and the bytes "promised\n" is written.
    if (writes.empty())
        writes.push_back({gOptions.name, ""});
    for (const auto& [name, file] : writes) {
        const std::string target = name == gOptions.name ? path : folder + "/" + name;
        const std::string bytes = file.empty() ? std::string("promised\n") : ReadAll(file);
        // Stops at the first failure with "E". Files written before it stay on disk.
        if (!WriteSlowly(target, bytes)) {
            Say("write failed " + target);
            return 'E';
        }
        Say("wrote " + target);
    }
    return 'S';
}

void AnswerRequest(const xcb_selection_request_event_t* request)
{
    // A request with no property uses the target atom as the property.
    xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
    if (request->target == A.targets) {
        // The targets offered: TARGETS, the direct-save type and, when --octet was given,
        // application/octet-stream.
        std::vector<xcb_atom_t> list = {A.targets, A.directSave};
        if (!gOptions.octet.empty())
            list.push_back(A.octetStream);
        xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<uint32_t>(list.size()), list.data());
    } else if (request->target == A.directSave) {
        const char answer = SaveFiles();
        // The verdict is one byte of text/plain.
        xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, request->requestor, property, A.textPlain, 8,
                            1, &answer);
        Say(std::string("answered ") + answer);
    } else if (request->target == A.octetStream && !gOptions.octet.empty()) {
        const std::string bytes = ReadAll(gOptions.octet);
        xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, request->requestor, property, A.octetStream,
                            8, static_cast<uint32_t>(bytes.size()), bytes.data());
        Say("sent octet-stream");
    } else {
        // Any other target is refused by answering with no property.
        property = XCB_ATOM_NONE;
    }
    // Every request gets a SelectionNotify, the refused ones included, so the requestor never
    // waits.
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(gConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(gConnection);
}

// Every option takes the next argument as its value. An option with no value after it, or an
// unknown option, fails the parse.
bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (option == "--at") {
            if (std::sscanf(value.c_str(), "%d,%d", &gOptions.x, &gOptions.y) != 2)
                return false;
        } else if (option == "--name") {
            gOptions.name = value;
        } else if (option == "--write") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos)
                return false;
            gOptions.writes.push_back({value.substr(0, equals), value.substr(equals + 1)});
        } else if (option == "--steps") {
            // A non-number gives 0, which WriteSlowly treats as one step.
            gOptions.steps = std::atoi(value.c_str());
        } else if (option == "--step-ms") {
            gOptions.stepMs = std::atoi(value.c_str());
        } else if (option == "--answer") {
            // An empty value keeps the default 'S'.
            gOptions.answer = value.empty() ? 'S' : value[0];
        } else if (option == "--octet") {
            gOptions.octet = value;
        } else {
            return false;
        }
    }
    return true;
}

void InternAtoms()
{
    A.aware = Atom("XdndAware");
    A.enter = Atom("XdndEnter");
    A.position = Atom("XdndPosition");
    A.status = Atom("XdndStatus");
    A.leave = Atom("XdndLeave");
    A.drop = Atom("XdndDrop");
    A.finished = Atom("XdndFinished");
    A.selection = Atom("XdndSelection");
    A.typeList = Atom("XdndTypeList");
    A.actionCopy = Atom("XdndActionCopy");
    A.directSave = Atom("XdndDirectSave0");
    A.textPlain = Atom("text/plain");
    A.octetStream = Atom("application/octet-stream");
    A.targets = Atom("TARGETS");
}

// The drag as it goes: the window under the pointer that takes drops, the
// last position sent and whether its status came back.
struct Drag
{
    bool active = false;
    xcb_window_t target = XCB_WINDOW_NONE;
    uint32_t version = 0;
    bool waitingForStatus = false;
    bool accepted = false;
    bool released = false;
    int x = 0, y = 0;
    bool moved = false; // a position not yet sent
    xcb_timestamp_t time = 0;
};

// Packs x into the high 16 bits and y into the low 16; for example (300, 200) becomes 0x012C00C8.
// Setting waitingForStatus means later motion only records its position until XdndStatus comes
// back.
void SendPosition(Drag* drag)
{
    Send(drag->target, A.position, gWindow, 0, static_cast<uint32_t>(drag->x << 16 | (drag->y & 0xffff)),
         drag->time, A.actionCopy);
    drag->waitingForStatus = true;
    drag->moved = false;
}

// Runs on each motion. When the window under the pointer changes, the old target gets XdndLeave
// and the new one gets XdndEnter.
void Enter(Drag* drag, const std::vector<xcb_atom_t>& types)
{
    uint32_t version = 0;
    const xcb_window_t target = TargetAt(drag->x, drag->y, &version);
    if (target != drag->target) {
        if (drag->target != XCB_WINDOW_NONE)
            Send(drag->target, A.leave, gWindow, 0, 0, 0, 0);
        drag->target = target;
        // The version is capped at 5 and sent in the top byte of the second data word.
        drag->version = std::min<uint32_t>(version, 5);
        drag->accepted = false;
        drag->waitingForStatus = false;
        if (target != XCB_WINDOW_NONE) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%x", target);
            Say(std::string("enter ") + hex);
            // Bit 0 of that word tells the receiver to read XdndTypeList when there are more than
            // three types. This source offers at most two.
            const uint32_t more = types.size() > 3 ? 1 : 0;
            Send(target, A.enter, gWindow, drag->version << 24 | more, types.size() > 0 ? types[0] : 0,
                 types.size() > 1 ? types[1] : 0, types.size() > 2 ? types[2] : 0);
        }
    }
    // A position goes out only when no status is pending. Otherwise the status handler in main
    // sends the latest position later.
    if (drag->target != XCB_WINDOW_NONE && !drag->waitingForStatus)
        SendPosition(drag);
}

// Ends the drag at the release: a drop where the target said yes, else a leave.
bool Release(Drag* drag)
{
    // Only a target whose last status accepted gets XdndDrop. Returning false keeps main waiting
    // for XdndFinished.
    if (drag->target != XCB_WINDOW_NONE && drag->accepted) {
        Send(drag->target, A.drop, gWindow, 0, drag->time, 0, 0);
        Say("drop");
        return false;
    }
    // Otherwise the drag ends here, and true tells main to exit.
    if (drag->target != XCB_WINDOW_NONE)
        Send(drag->target, A.leave, gWindow, 0, 0, 0, 0);
    Say("leave");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv)) {
        std::fprintf(stderr, "usage: xds_drag_source [--at X,Y] [--name NAME] [--write NAME=FILE]... "
                             "[--steps N] [--step-ms MS] [--answer S|F|E] [--octet FILE]\n");
        return 2;
    }
    int screenNumber = 0;
    // The screen comes from DISPLAY.
    gConnection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(gConnection)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(gConnection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    gRoot = screens.data->root;
    InternAtoms();

    gWindow = xcb_generate_id(gConnection);
    // Values must follow the order of the CW bits: back pixel, override redirect, event mask.
    // Override redirect keeps the window manager from framing or moving the window, so it stays at
    // the --at position.
    const uint32_t values[] = {screens.data->black_pixel, 1,
                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(gConnection, XCB_COPY_FROM_PARENT, gWindow, gRoot, static_cast<int16_t>(gOptions.x),
                      static_cast<int16_t>(gOptions.y), 120, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screens.data->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const char title[] = "XDS Source";
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, gWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    // The proposed file name, which the receiver overwrites with the address that SaveFiles reads.
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, gWindow, A.directSave, A.textPlain, 8,
                        static_cast<uint32_t>(gOptions.name.size()), gOptions.name.data());
    std::vector<xcb_atom_t> types = {A.directSave};
    if (!gOptions.octet.empty())
        types.push_back(A.octetStream);
    // The full type list, for receivers that see the "more types" flag.
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, gWindow, A.typeList, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(types.size()), types.data());
    xcb_map_window(gConnection, gWindow);
    xcb_flush(gConnection);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%x", gWindow);
    // The window id is printed so the test can find this window.
    Say(std::string("ready ") + hex);

    // If the alarm fires first, the default action of SIGALRM ends the process.
    alarm(120);
    Drag drag;
    // The loop also ends when the connection breaks and no event comes back.
    while (xcb_generic_event_t* event = xcb_wait_for_event(gConnection)) {
        // Masking clears the bit that marks events sent with xcb_send_event.
        const uint8_t kind = event->response_type & 0x7f;
        bool done = false;
        if (kind == XCB_BUTTON_PRESS) {
            auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            // A new press discards whatever state an earlier drag left.
            drag = Drag();
            drag.active = true;
            drag.time = press->time;
            // Owning XdndSelection makes the receiver's data requests arrive here as
            // SelectionRequest events.
            xcb_set_selection_owner(gConnection, gWindow, A.selection, press->time);
            xcb_flush(gConnection);
            Say("press");
        } else if (kind == XCB_MOTION_NOTIFY && drag.active && !drag.released) {
            auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            drag.x = motion->root_x;
            drag.y = motion->root_y;
            drag.time = motion->time;
            drag.moved = true;
            Enter(&drag, types);
        } else if (kind == XCB_BUTTON_RELEASE && drag.active && !drag.released) {
            auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
            drag.time = release->time;
            drag.released = true;
            // The last position's answer decides; wait for it when it is due.
            if (!drag.waitingForStatus)
                done = Release(&drag);
        } else if (kind == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Only a status from the current target counts; late replies from earlier targets are
            // ignored.
            if (message->type == A.status && message->data.data32[0] == drag.target) {
                drag.waitingForStatus = false;
                drag.accepted = (message->data.data32[1] & 1) != 0;
                if (drag.released)
                    done = Release(&drag);
                else if (drag.moved)
                    SendPosition(&drag);
            } else if (message->type == A.finished) {
                Say("finished accepted=" + std::to_string(message->data.data32[1] & 1) +
                    (message->data.data32[2] == A.actionCopy ? " action=copy" : " action=other"));
                done = true;
            }
        } else if (kind == XCB_SELECTION_REQUEST) {
            AnswerRequest(reinterpret_cast<xcb_selection_request_event_t*>(event));
        }
        std::free(event);
        if (done)
            break;
    }
    xcb_disconnect(gConnection);
    return 0;
}
