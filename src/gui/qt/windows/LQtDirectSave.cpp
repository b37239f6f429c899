/*
 * Fetches a file that an X11 drag source promises through the direct-save drag protocol. A native
 * event filter, installed once on Qt's xcb connection, records each drag's source window and drop
 * time and catches the selection answers sent to our own request windows. LPromisedDragOf makes a
 * DirectSaveDrag per foreign drop. Its RequestFiles writes the file's address onto the source's
 * property and asks the source through a selection conversion; Poll later reads the answer and,
 * when it is neither success nor a reported error, writes the drop's octet-stream bytes itself.
 * LQtWatchDirectSaveDrags must run first, since the other entry points do nothing while the global
 * watch is null.
 */
#include "gui/qt/windows/LQtDirectSave.h"

#include "foundation/process/LDesktopOpen.h"
#include "gui/framework/LPromisedFiles.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char kDirectSaveType[] = "XdndDirectSave0";
constexpr char kOctetStream[] = "application/octet-stream";

// Null without a Qt application or off the X11 platform; the watch is then never installed.
xcb_connection_t* Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A blocking round trip to the server; XCB_ATOM_NONE when no reply comes. xcb allocates the reply
// with malloc, hence std::free.
xcb_atom_t Intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A window property's bytes and type; empty when it is missing.
std::string ReadProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, bool remove,
                         xcb_atom_t* type = nullptr)
{
    // Reads at most 4096 32-bit units (16384 bytes), so a longer value is cut. Only 8-bit data is
    // taken: other formats give an empty string and leave the type untouched.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::string value;
    if (reply && reply->format == 8) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
        if (type)
            *type = reply->type;
    }
    std::free(reply);
    return value;
}

// Watches the drag messages on Qt's connection for what Qt keeps to itself:
// the source window of the drag and the time of its drop. It also takes the
// answers to our own selection requests, which arrive on windows Qt does not
// know.
class DirectSaveWatch : public QAbstractNativeEventFilter
{
public:
    explicit DirectSaveWatch(xcb_connection_t* connection) : connection(connection)
    {
        enter = Intern(connection, "XdndEnter");
        drop = Intern(connection, "XdndDrop");
        directSave = Intern(connection, kDirectSaveType);
        selection = Intern(connection, "XdndSelection");
        textPlain = Intern(connection, "text/plain");
        reply = Intern(connection, "QUORIN_DIRECT_SAVE_ANSWER");
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client, as drag messages are; masking it lets
        // those match too.
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE) {
            auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (client->format != 32)
                return false;
            // Each enter starts a new drag: the counter gives it its own key, and the drop time is
            // reset so a request before any drop uses the current time. Both cases return false so
            // Qt still runs the drag itself.
            if (client->type == enter) {
                source = client->data.data32[0];
                dropTime = XCB_CURRENT_TIME;
                ++drag;
            } else if (client->type == drop) {
                source = client->data.data32[0];
                dropTime = client->data.data32[2];
            }
            return false;
        }
        if (kind == XCB_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            // Only the answer to the request under way is taken and swallowed; Qt would not know
            // the window it arrives on.
            if (notify->requestor != requestor || requestor == XCB_WINDOW_NONE)
                return false;
            answered = true;
            answerProperty = notify->property;
            return true;
        }
        return false;
    }

    xcb_connection_t* connection;
    xcb_atom_t enter, drop, directSave, selection, textPlain, reply;
    xcb_window_t source = XCB_WINDOW_NONE;
    xcb_timestamp_t dropTime = XCB_CURRENT_TIME;
    uint64_t drag = 0;
    // The window of the request under way and its answer.
    xcb_window_t requestor = XCB_WINDOW_NONE;
    bool answered = false;
    xcb_atom_t answerProperty = XCB_ATOM_NONE;
};

// Created once by LQtWatchDirectSaveDrags and never deleted; null off X11 or before installation.
DirectSaveWatch* gWatch = nullptr;

// The drop's promise: one file name, written by the source into the folder
// the fetch names.
class DirectSaveDrag : public LPromisedDrag
{
public:
    DirectSaveDrag(const QMimeData* mime, uint64_t key) : mime_(mime), key_(key) {}

    // The watch stops pointing at this window first, so a late answer to it is ignored.
    ~DirectSaveDrag() override
    {
        if (gWatch && gWatch->requestor == requestor_)
            gWatch->requestor = XCB_WINDOW_NONE;
        if (requestor_ != XCB_WINDOW_NONE) {
            xcb_destroy_window(gWatch->connection, requestor_);
            xcb_flush(gWatch->connection);
        }
    }

    uint64_t DragKey() const override { return key_; }
    // The property names one file; a source that writes several (an archive
    // unpacking its entries) writes them beside it, and the wait sees them.
    uint64_t PromisedCount() const override { return 1; }

    bool RequestFiles(const std::string& folder) override
    {
        xcb_connection_t* connection = gWatch->connection;
        const xcb_window_t source = gWatch->source;
        if (source == XCB_WINDOW_NONE)
            return false;
        xcb_atom_t type = XCB_ATOM_NONE;
        // The name is the one the source put on its own window. The property's type is kept so the
        // address is written back with the same type, with text/plain as the fallback.
        const std::string name = SafeName(ReadProperty(connection, source, gWatch->directSave, false, &type));
        path_ = folder + "/" + name;
        // The zeroed buffer and the size minus one keep the host name terminated even when it is
        // cut.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        // "file://" and the host name, as the drag protocols name files.
        const std::string address = "file://" + std::string(host) + LFileUriFromPath(path_.c_str()).substr(7);
        if (type == XCB_ATOM_NONE)
            type = gWatch->textPlain;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, source, gWatch->directSave, type, 8,
                            static_cast<uint32_t>(address.size()), address.data());
        // A 1x1 input-only window, never mapped, that exists only to receive the answer.
        requestor_ = xcb_generate_id(connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Set before the conversion is sent, so the filter recognises the reply and no stale
        // answer from an earlier request counts.
        gWatch->requestor = requestor_;
        gWatch->answered = false;
        gWatch->answerProperty = XCB_ATOM_NONE;
        // Asks the owner of the drag selection for the direct-save target, with the answer stored
        // in the `reply` property of our window, at the drop's time.
        xcb_convert_selection(connection, requestor_, gWatch->selection, gWatch->directSave, gWatch->reply,
                              gWatch->dropTime);
        xcb_flush(connection);
        // True only means the request went out; the result arrives later through Poll.
        return xcb_connection_has_error(connection) == 0;
    }

    // Never blocks. It returns kPending until the filter has seen the answer for this request;
    // afterwards the first result is kept and returned on every later call.
    Answer Poll() override
    {
        if (answer_ != Answer::kPending)
            return answer_;
        if (!gWatch || gWatch->requestor != requestor_ || requestor_ == XCB_WINDOW_NONE || !gWatch->answered)
            return answer_;
        std::string text;
        // A property of NONE means the conversion was refused; the empty text then leads to
        // writing the bytes here.
        if (gWatch->answerProperty != XCB_ATOM_NONE)
            text = ReadProperty(gWatch->connection, requestor_, gWatch->answerProperty, true);
        // Only the first character counts: "S" is done, "E" is a failure the source reported
        // itself, anything else, empty included, falls back.
        if (text.rfind("S", 0) == 0)
            answer_ = Answer::kDone;
        else if (text.rfind("E", 0) == 0)
            answer_ = Answer::kFailedReported;
        else
            answer_ = WriteBytesOurselves() ? Answer::kDone : Answer::kFailed;
        return answer_;
    }

private:
    // The file name as a name in the folder: never a path of its own.
    static std::string SafeName(std::string name)
    {
        // Examples: "a.txt\r\n" becomes "a.txt", "../x" becomes ".._x" (no longer ".."), and "/"
        // becomes "_".
        while (!name.empty() && (name.back() == '\0' || name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        for (char& c : name)
            if (c == '/' || c == '\0')
                c = '_';
        if (name.empty() || name == "." || name == "..")
            name = "Untitled";
        return name;
    }

    // A source that could not write the file ("F", or no answer) may still
    // offer its bytes: the file is then written here, never over another.
    bool WriteBytesOurselves()
    {
        if (!mime_ || !mime_->formats().contains(QString::fromLatin1(kOctetStream)))
            return false;
        const QByteArray bytes = mime_->data(QString::fromLatin1(kOctetStream));
        // A null array means there is no data, while an empty but non-null array still creates an
        // empty file.
        if (bytes.isNull())
            return false;
        // O_EXCL makes the open fail when the file already exists, so nothing is overwritten; the
        // new file is readable by its owner only.
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        flock(fd, LOCK_EX);
        qsizetype done = 0;
        // Repeats short writes and stops at the first error or zero-byte write.
        while (done < bytes.size()) {
            const ssize_t written =
                write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (written <= 0)
                break;
            done += written;
        }
        // Success needs every byte written and fsync to succeed; otherwise the partial file is
        // removed.
        const bool whole = done == bytes.size() && fsync(fd) == 0;
        flock(fd, LOCK_UN);
        close(fd);
        if (!whole)
            unlink(path_.c_str());
        return whole;
    }

    const QMimeData* mime_;
    uint64_t key_;
    std::string path_;
    xcb_window_t requestor_ = XCB_WINDOW_NONE;
    Answer answer_ = Answer::kPending;
};

} // namespace

void LQtWatchDirectSaveDrags()
{
    // Calling it again does nothing, and it does nothing off X11.
    if (gWatch)
        return;
    xcb_connection_t* connection = Connection();
    if (!connection)
        return;
    gWatch = new DirectSaveWatch(connection);
    qApp->installNativeEventFilter(gWatch);
}

bool LQtIsDirectSaveDrag(const QMimeData* mime)
{
    // False until the watch is installed, even for a drag that offers the direct-save format.
    return gWatch && mime && mime->formats().contains(QString::fromLatin1(kDirectSaveType));
}

uint64_t LQtCurrentDirectSaveDrag()
{
    // The count of drags entered since installation serves as the drag's key; 0 without a watch.
    return gWatch ? gWatch->drag : 0;
}

std::unique_ptr<LPromisedDrag> LPromisedDragOf(const LDragInfo& info)
{
    const auto* mime = static_cast<const QMimeData*>(info.mimeData);
    // Drags that start in this application are not fetched; the key is the drag counter when the
    // drop is made.
    if (info.fromInside || !LQtIsDirectSaveDrag(mime))
        return nullptr;
    return std::make_unique<DirectSaveDrag>(mime, gWatch->drag);
}
