/*
 * Fetches and posts over HTTP/1.0 on LTlsSocket, one request per connection, and records why an
 * operation failed. The public operations clear the thread's last error and take their limits from
 * the caller or from LHttpLimits defaults. All but LHttpsRequest, which uses the caller's open
 * socket, connect with Open under a whole-request deadline. A request is then sent, and ReadHead
 * takes the status and headers. Where a body is wanted, ReadBody or ReadChunkedBody streams it
 * through a sink callback into a file, a buffer or a byte array. Failures go through Fail or
 * Passed and return 2, a stop request returns 1, and Download follows at most one redirect by
 * calling itself.
 */
#include "online/LHttpClient.h"

#include "foundation/files/LByteArray.h"
#include "foundation/threads/LProcessContext.h"
#include "online/LDownloadTarget.h"
#include "online/LHttpParse.h"
#include "online/LTlsSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Caps on the answer's head: bytes per line, total head bytes and header line count, all enforced
// in ReadHead.
constexpr size_t kMaxLine = 8192;
constexpr size_t kMaxHeaderBytes = 65536;
constexpr int kMaxHeaderLines = 200;
// Millisecond fallbacks used through Pick whenever the matching LHttpLimits field is 0.
constexpr uint32_t kDownloadConnectMs = 22000;
constexpr uint32_t kDownloadTlsConnectMs = 60000;
constexpr uint32_t kDownloadSendMs = 27048;
constexpr uint32_t kStatusMs = 180000;
constexpr uint32_t kHeaderMs = 60000;
constexpr uint32_t kRedirectHeaderMs = 10000;
constexpr uint32_t kBodyWaitMs = 60000;
// A download's whole request, redirect included, defaults to 30 minutes.
constexpr uint32_t kDownloadRequestMs = 30 * 60 * 1000;
constexpr uint32_t kSendExtraMs = 15025;

// Per thread, so LHttpLastError reports only the calling thread's failure; each public operation
// clears it first.
thread_local std::string gLastError;

// A zero limit means the operation's own value: Pick(0, 60000) is 60000, Pick(5000, 60000) is
// 5000.
uint32_t Pick(uint32_t value, uint32_t fallback)
{
    return value != 0 ? value : fallback;
}

int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 1024-byte buffer, and vsnprintf truncates longer text; it always returns 2 so
// callers can write return Fail(...).
int Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gLastError = text;
    return 2;
}

// A socket result passed on, its reason kept when it failed.
int Passed(const LTlsSocket& socket, int result)
{
    // Only 2 is a failure; 0 and 1 pass through with the error text left alone.
    if (result == 2)
        gLastError = socket.Error();
    return result;
}

// The milliseconds left before the deadline. A passed deadline gives 1, never 0, and large values
// are capped at 0xFFFFFFF0.
uint32_t MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 1 : left > 0xFFFFFFF0 ? 0xFFFFFFF0u : static_cast<uint32_t>(left);
}

int Open(LProcessContext* context, LTlsSocket* socket, const LHttpUrl& url, uint32_t connectMs,
         const LHttpLimits& limits, Clock::time_point deadline)
{
    // Setting the deadline before connecting bounds the connect and handshake by the whole-request
    // deadline too.
    socket->SetDeadline(MsUntil(deadline));
    if (limits.handshakeMs != 0)
        socket->SetHandshakeLimit(limits.handshakeMs);
    // https addresses go through Connect; others use a plain TCP connection to port 80.
    const int result = url.https ? socket->Connect(context, url.host, connectMs)
                                 : socket->ConnectPlain(context, url.host, 80, connectMs);
    // Connect starts afresh; the deadline still holds for what follows.
    socket->SetDeadline(MsUntil(deadline));
    return Passed(*socket, result);
}

int SendText(LProcessContext* context, LTlsSocket* socket, const std::string& text, uint32_t timeoutMs)
{
    return Passed(*socket, socket->Send(context, text.data(), text.size(), timeoutMs));
}

// The status line and the header lines up to the empty line.
// With redirectHeaderMs set, the header lines of a 3xx answer are read with
// that time-out instead of headerMs.
int ReadHead(LProcessContext* context, LTlsSocket* socket, int* status, LHttpHeaders* headers,
             uint32_t statusMs, uint32_t headerMs, uint32_t redirectHeaderMs = 0)
{
    std::string line;
    // The status line waits up to statusMs, and each header line after it waits up to headerMs.
    int result = socket->ReadLine(context, &line, kMaxLine, statusMs);
    if (result != 0)
        return Passed(*socket, result);
    *status = LHttpParseStatusLine(line.data(), line.size());
    if (*status < 0)
        return Fail("the server's answer is not HTTP: \"%s\"", LHttpPrintable(line, 60).c_str());
    // The status line counts toward kMaxHeaderBytes, so the cap covers the whole head.
    size_t total = line.size();
    if (redirectHeaderMs != 0 && *status >= 300 && *status <= 399)
        headerMs = redirectHeaderMs;
    for (int count = 0;; ++count) {
        result = socket->ReadLine(context, &line, kMaxLine, headerMs);
        if (result != 0)
            return Passed(*socket, result);
        if (line.empty())
            break;
        total += line.size();
        if (count >= kMaxHeaderLines || total > kMaxHeaderBytes)
            return Fail("the answer's header is too large");
        // Lines accumulate into the caller's headers; the malformed flag is checked after each one
        // so the reason quotes the offending line.
        LHttpParseHeaderLine(line.data(), line.size(), headers);
        if (headers->malformed)
            return Fail("the answer has a malformed header line: \"%s\"", LHttpPrintable(line, 60).c_str());
    }
    return 0;
}

using Sink = std::function<bool(const char*, size_t)>;

// The body: Content-Length bytes, or everything up to the server's clean end
// of the stream. With keepPart, a body over the cap is cut to it and the
// rest left unread; otherwise it fails.
// A chunked body, decoded as it arrives; the cap holds for the data.
int ReadChunkedBody(LProcessContext* context, LTlsSocket* socket, uint64_t cap, bool keepPart,
                    uint32_t waitMs, const Sink& sink)
{
    // Each read is decoded at once; data holds only this read's decoded bytes and is cleared every
    // round.
    char chunk[32768];
    LHttpChunkDecoder decoder;
    std::string data;
    uint64_t got = 0;
    for (;;) {
        if (context != nullptr && context->IsStopRequested())
            return 1;
        size_t n = 0;
        const int result = socket->ReadSome(context, chunk, sizeof chunk, &n, waitMs);
        // A closed stream before the decoder reports kDone means the chunked body was truncated.
        if (result == 2 && socket->AtEnd())
            return Fail("the answer was cut short: its last chunk did not come");
        if (result != 0)
            return Passed(*socket, result);
        data.clear();
        size_t used = 0;
        const LHttpChunkDecoder::Result decoded = decoder.Feed(chunk, n, &used, &data);
        if (decoded == LHttpChunkDecoder::kError)
            return Fail("the answer's chunks are malformed: %s", decoder.Error());
        // Example: cap 100, got 90, 30 decoded bytes. With keepPart, 10 bytes are sunk and reading
        // stops with 0; without it the call fails.
        if (got + data.size() > cap) {
            if (!keepPart)
                return Fail("the answer is too large (more than %" PRIu64 " bytes)", cap);
            return sink(data.data(), static_cast<size_t>(cap - got)) ? 0 : 2;
        }
        if (!data.empty() && !sink(data.data(), data.size()))
            return 2;
        got += data.size();
        // kDone follows the last chunk; the body is complete and nothing more is read.
        if (decoded == LHttpChunkDecoder::kDone)
            return 0;
    }
}

// Refuses unknown transfer codings and a chunked answer that also gives a length, then either
// delegates to ReadChunkedBody or reads by length or until the stream ends.
int ReadBody(LProcessContext* context, LTlsSocket* socket, const LHttpHeaders& headers, uint64_t cap,
             bool keepPart, uint32_t waitMs, bool reportProgress, const Sink& sink)
{
    // Framing left in a body would be stored as if it were the contents.
    if (!headers.otherCoding.empty())
        return Fail("the answer uses a transfer coding that is not read: \"%s\"",
                    LHttpPrintable(headers.otherCoding).c_str());
    if (headers.chunked) {
        if (headers.hasLength)
            return Fail("the answer gives both a length and chunks");
        return ReadChunkedBody(context, socket, cap, keepPart, waitMs, sink);
    }
    // The body is taken in reads of up to 32 KB rather than small pieces: a
    // caller sees the same bytes and the same progress, with far fewer
    // system calls on a large download.
    char chunk[32768];
    // With no Content-Length the loop runs until the server ends the stream.
    uint64_t want = UINT64_MAX;
    if (headers.hasLength) {
        want = headers.contentLength;
        if (want > cap) {
            if (!keepPart)
                return Fail("the answer is too large (%" PRIu64 " bytes; at most %" PRIu64 ")", want, cap);
            // With keepPart a declared length over the cap is clipped, so only cap bytes are read
            // and the rest is left unread.
            want = cap;
        }
    }
    uint64_t got = 0;
    while (got < want) {
        if (context != nullptr && context->IsStopRequested())
            return 1;
        size_t room = sizeof chunk;
        // With a length, no read asks for more than remains, so no bytes past the body are taken.
        if (headers.hasLength)
            room = static_cast<size_t>(std::min<uint64_t>(room, want - got));
        size_t n = 0;
        const int result = socket->ReadSome(context, chunk, room, &n, waitMs);
        // A clean end completes a body without length but cuts short one with a length.
        if (result == 2 && socket->AtEnd()) {
            if (!headers.hasLength)
                return 0;
            return Fail("the answer was cut short: %" PRIu64 " of %" PRIu64 " bytes", got,
                        headers.contentLength);
        }
        if (result != 0)
            return Passed(*socket, result);
        // Without a length the cap is checked per read. Example: cap 100, got 80, n 50; with
        // keepPart the first 20 bytes are sunk and reading stops.
        if (!headers.hasLength && got + n > cap) {
            if (!keepPart)
                return Fail("the answer is too large (more than %" PRIu64 " bytes)", cap);
            n = static_cast<size_t>(cap - got);
            if (!sink(chunk, n))
                return 2;
            return 0;
        }
        if (!sink(chunk, n))
            return 2;
        got += n;
        // Progress needs a known, nonzero length, which also keeps the division defined.
        if (reportProgress && headers.hasLength && headers.contentLength > 0 && context != nullptr)
            context->Progress(static_cast<double>(got) / static_cast<double>(headers.contentLength));
    }
    return 0;
}

std::string GetRequest(const LHttpUrl& url)
{
    // HTTP/1.0 with only Host, so the server closes after its answer, which is what ends a body
    // with no length.
    return std::string("GET ") + url.path + " HTTP/1.0\r\nHost: " + url.host + "\r\n\r\n";
}

// Parses the address, connects, sends a GET and reads the head. It follows one redirect or checks
// for 2xx, then streams the body into an LDownloadTarget committed only after the whole body
// arrived.
int Download(LProcessContext* context, const char* address, const char* destination, bool followRedirect,
             bool requireTls, const LHttpLimits& limits, Clock::time_point deadline)
{
    LHttpUrl url;
    if (!LHttpParseUrl(address, &url))
        return Fail("not an http or https address: %s", LHttpPrintable(address).c_str());
    if (requireTls && !url.https)
        return Fail("not an https address: %s", LHttpPrintable(address).c_str());
    LTlsSocket socket;
    // TLS connects default to 60 s, plain ones to 22 s.
    const uint32_t connectMs = Pick(limits.connectMs, url.https ? kDownloadTlsConnectMs : kDownloadConnectMs);
    int result = Open(context, &socket, url, connectMs, limits, deadline);
    if (result != 0)
        return result;
    result = SendText(context, &socket, GetRequest(url), Pick(limits.sendMs, kDownloadSendMs));
    if (result != 0)
        return result;
    int status = 0;
    LHttpHeaders headers;
    // Only a redirect's Location is looked for briefly; the header of the
    // answer that carries the file gets the full wait.
    result = ReadHead(context, &socket, &status, &headers, Pick(limits.statusMs, kStatusMs),
                      Pick(limits.headerMs, kHeaderMs),
                      followRedirect ? Pick(limits.redirectHeaderMs, kRedirectHeaderMs) : 0);
    if (result != 0)
        return result;
    // The recursive call passes followRedirect false, so at most one hop is taken. Passing
    // nextUrl.https as requireTls keeps an https hop on https.
    if (status >= 300 && status <= 399 && followRedirect) {
        if (!headers.hasLocation)
            return Fail("the server redirects (%d) without saying where", status);
        std::string next;
        if (!LHttpResolveLocation(headers.location.c_str(), address, &next))
            return Fail("the server redirects to an address that is refused: \"%s\"",
                        LHttpPrintable(headers.location, 100).c_str());
        LHttpUrl nextUrl;
        LHttpParseUrl(next.c_str(), &nextUrl);
        if (url.https && !nextUrl.https)
            return Fail("the server redirects from https to plain http: refused");
        // The first connection is closed before the second is opened.
        socket.Close();
        return Download(context, next.c_str(), destination, false, nextUrl.https, limits, deadline);
    }
    if (status < 200 || status > 299)
        return Fail("the server answered %d", status);
    // A declared length over maxBody fails here, before the target is opened.
    if (headers.hasLength && headers.contentLength > limits.maxBody)
        return Fail("the answer is too large (%" PRIu64 " bytes; at most %" PRIu64 ")", headers.contentLength,
                    limits.maxBody);
    LDownloadTarget target(destination);
    if (!target.Open())
        return Fail("%s", target.Error());
    if (context != nullptr)
        context->Progress(0);
    // keepPart is false: an oversize body fails rather than leaving a truncated file.
    result = ReadBody(context, &socket, headers, limits.maxBody, false, Pick(limits.bodyWaitMs, kBodyWaitMs),
                      true, [&](const char* data, size_t count) {
                          if (target.Write(data, count))
                              return true;
                          // The target's reason is recorded here. ReadBody then returns 2 without
                          // calling Fail, so this reason stands.
                          Fail("%s", target.Error());
                          return false;
                      });
    if (result != 0)
        return result; // the target goes with its temporary file
    if (!target.Commit())
        return Fail("%s", target.Error());
    return 0;
}

// The deadline is fixed before the destination check and spans the redirect as well.
int StartDownload(LProcessContext* context, const char* url, const char* destination, bool followRedirect,
                  bool requireTls, const LHttpLimits* limits)
{
    gLastError.clear();
    const LHttpLimits use = limits != nullptr ? *limits : LHttpLimits();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(Pick(use.requestMs, kDownloadRequestMs));
    if (destination == nullptr || destination[0] == '\0')
        return Fail("no destination file");
    return Download(context, url, destination, followRedirect, requireTls, use, deadline);
}

} // namespace

// Points into the thread's own string, valid until the next operation on that thread clears or
// sets it.
const char* LHttpLastError()
{
    return gLastError.c_str();
}

// GET of a small body into the caller's buffer, always NUL-terminated, cut to size - 1 bytes
// rather than failing.
int LHttpGetToBuffer(LProcessContext* context, const char* address, char* buffer, size_t size,
                     uint32_t timeoutMs, const LHttpLimits* limits, size_t* received)
{
    gLastError.clear();
    if (received != nullptr)
        *received = 0;
    if (buffer == nullptr || size == 0)
        return Fail("no buffer");
    // Emptied first, so every failure after this point leaves "".
    buffer[0] = '\0';
    const LHttpLimits use = limits != nullptr ? *limits : LHttpLimits();
    // Default deadline: timeoutMs 10000 gives max(60000, 35025) = 60000; timeoutMs 40000 gives
    // 95025.
    const uint32_t requestMs = Pick(use.requestMs, std::max<uint32_t>(60000, 2 * timeoutMs + kSendExtraMs));
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(requestMs);
    LHttpUrl url;
    if (!LHttpParseUrl(address, &url))
        return Fail("not an http or https address: %s", LHttpPrintable(address).c_str());
    LTlsSocket socket;
    int result = Open(context, &socket, url, Pick(use.connectMs, timeoutMs), use, deadline);
    if (result != 0)
        return result;
    result = SendText(context, &socket, GetRequest(url), Pick(use.sendMs, timeoutMs + kSendExtraMs));
    if (result != 0)
        return result;
    int status = 0;
    LHttpHeaders headers;
    result = ReadHead(context, &socket, &status, &headers, Pick(use.statusMs, timeoutMs),
                      Pick(use.headerMs, timeoutMs));
    if (result != 0)
        return result;
    if (status < 200 || status > 299)
        return Fail("the server answered %d", status);
    size_t kept = 0;
    // size - 1 leaves room for the NUL. ReadBody never hands the sink more than cap bytes in
    // total, which keeps the memcpy within the buffer. Example: size 16 keeps at most 15 bytes.
    result = ReadBody(context, &socket, headers, std::min<uint64_t>(size - 1, use.maxBody), true,
                      Pick(use.bodyWaitMs, timeoutMs), false, [&](const char* data, size_t count) {
                          std::memcpy(buffer + kept, data, count);
                          kept += count;
                          return true;
                      });
    if (result != 0) {
        // Partial bytes are hidden by resetting the first byte; *received stays 0.
        buffer[0] = '\0';
        return result;
    }
    buffer[kept] = '\0';
    if (received != nullptr)
        *received = kept;
    return 0;
}

int LHttpGetToFile(LProcessContext* context, const char* url, const char* destination, bool followRedirect,
                   const LHttpLimits* limits)
{
    return StartDownload(context, url, destination, followRedirect, false, limits);
}

int LHttpsGetToFile(LProcessContext* context, const char* url, const char* destination, bool followRedirect,
                    const LHttpLimits* limits)
{
    return StartDownload(context, url, destination, followRedirect, true, limits);
}

// Sends the form and checks only the status code; the answer's body is not read.
int LHttpPostForm(LProcessContext* context, const char* address, const char* formBody, uint32_t timeoutMs,
                  const LHttpLimits* limits)
{
    gLastError.clear();
    const LHttpLimits use = limits != nullptr ? *limits : LHttpLimits();
    const Clock::time_point deadline =
        Clock::now() +
        std::chrono::milliseconds(Pick(use.requestMs, std::max<uint32_t>(60000, 3 * timeoutMs)));
    LHttpUrl url;
    if (!LHttpParseUrl(address, &url))
        return Fail("not an http or https address: %s", LHttpPrintable(address).c_str());
    // A null form is sent as an empty body with Content-Length 0.
    const char* body = formBody != nullptr ? formBody : "";
    LTlsSocket socket;
    int result = Open(context, &socket, url, Pick(use.connectMs, timeoutMs), use, deadline);
    if (result != 0)
        return result;
    char head[2048];
    const int length = std::snprintf(head, sizeof head,
                                     "POST %s HTTP/1.0\r\nHost: %s\r\nContent-Type: "
                                     "application/x-www-form-urlencoded\r\nContent-Length: %zu\r\n\r\n",
                                     url.path, url.host, std::strlen(body));
    // snprintf returns the length it needed, so a value of 2048 or more means the head was
    // truncated, as with a long path.
    if (length < 0 || static_cast<size_t>(length) >= sizeof head)
        return Fail("the address is too long for a request");
    const uint32_t sendMs = Pick(use.sendMs, timeoutMs);
    result = SendText(context, &socket, std::string(head, static_cast<size_t>(length)) + body, sendMs);
    if (result != 0)
        return result;
    int status = 0;
    LHttpHeaders headers;
    result = ReadHead(context, &socket, &status, &headers, Pick(use.statusMs, timeoutMs),
                      Pick(use.headerMs, timeoutMs));
    if (result != 0)
        return result;
    if (status < 200 || status > 299)
        return Fail("the server answered %d", status);
    return 0;
}

// Sends one request on the caller's connection and reads the full answer into the array, whatever
// the status.
int LHttpsRequest(LProcessContext* context, LTlsSocket* socket, const char* method, const char* host,
                  const char* path, const char* extraHeaders, const void* body, size_t bodyLength,
                  int* status, LByteArray* response, uint32_t sendTimeoutMs, uint32_t receiveTimeoutMs,
                  const LHttpLimits* limits)
{
    gLastError.clear();
    *status = 0;
    response->SetSize(0);
    if (socket == nullptr || !socket->IsOpen())
        return Fail("not connected");
    // Empty method, host or path is refused as well as unsafe characters.
    if (!LHttpIsSafeRequestText(method) || !LHttpIsSafeRequestText(host) || !LHttpIsSafeRequestText(path) ||
        method[0] == '\0' || host[0] == '\0' || path[0] == '\0')
        return Fail("the request's method, host or path holds characters a request line cannot carry");
    std::string extra = extraHeaders != nullptr ? extraHeaders : "";
    // Extra lines are whole "Name: value\r\n" lines; a bare CR or LF, or an
    // empty line, would end the head early or smuggle another request.
    for (size_t i = 0; i < extra.size(); ++i) {
        const char c = extra[i];
        // Each CR must open a CRLF pair that does not begin the text or follow an LF. "A: 1\r\nB:
        // 2" passes; "\r\n" alone and "A: 1\r\n\r\n" fail.
        if (c == '\r' && (i + 1 >= extra.size() || extra[i + 1] != '\n' || i == 0 || extra[i - 1] == '\n'))
            return Fail("the extra header lines are malformed");
        if (c == '\n' && (i == 0 || extra[i - 1] != '\r'))
            return Fail("the extra header lines are malformed");
    }
    // A last line without CRLF gets one, so the blank line that ends the head stays separate.
    if (!extra.empty() && (extra.size() < 2 || extra.compare(extra.size() - 2, 2, "\r\n") != 0))
        extra += "\r\n";
    const LHttpLimits use = limits != nullptr ? *limits : LHttpLimits();
    // No clock deadline exists here; the socket gets requestMs directly, 10 minutes by default.
    socket->SetDeadline(Pick(use.requestMs, 10 * 60 * 1000));
    char lengthText[32];
    std::snprintf(lengthText, sizeof lengthText, "%zu", bodyLength);
    const std::string head = std::string(method) + " " + path + " HTTP/1.0\r\nHost: " + host +
                             "\r\nContent-Length: " + lengthText + "\r\n" + extra + "\r\n";
    int result = SendText(context, socket, head, sendTimeoutMs);
    // The body goes in a second Send, only when it is not empty.
    if (result == 0 && bodyLength > 0)
        result = Passed(*socket, socket->Send(context, body, bodyLength, sendTimeoutMs));
    if (result != 0)
        return result;
    LHttpHeaders headers;
    // The status is written straight to *status with no 2xx check.
    result = ReadHead(context, socket, status, &headers, receiveTimeoutMs, receiveTimeoutMs);
    if (result != 0)
        return result;
    uint64_t size = 0;
    if (headers.hasLength) {
        // A declared length over maxBody fails before any capacity is requested.
        if (headers.contentLength > use.maxBody)
            return Fail("the answer is too large (%" PRIu64 " bytes; at most %" PRIu64 ")",
                        headers.contentLength, use.maxBody);
        if (!response->SetCapacity(headers.contentLength + 1))
            return Fail("no memory for the answer");
    }
    result = ReadBody(context, socket, headers, use.maxBody, false, receiveTimeoutMs, false,
                      [&](const char* data, size_t count) {
                          // The array is resized before each copy; size counts the bytes copied so
                          // far.
                          if (!response->SetSize(size + count)) {
                              Fail("no memory for the answer");
                              return false;
                          }
                          std::memcpy(response->data + size, data, count);
                          size += count;
                          return true;
                      });
    // On failure the partial answer is dropped.
    if (result != 0)
        response->SetSize(0);
    return result;
}
