/*
 * Turns printf-style or ready-made text into log lines for a log file, a debugger sink and a
 * message-box hook. The print entries format their arguments and meet in output(), which prints at
 * once on the owner thread and queues a heap copy on other threads. flushQueue(), called on the
 * owner thread, feeds those copies back through output(). Until setOwnerThread() has run no thread
 * counts as the owner, so lines wait in the queue unless direct mode is on.
 */
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "core/WideFormat.h"

#include <boost/lockfree/queue.hpp>
#include <cstdio>
#include <mutex>

namespace {
// A line waiting for the owner thread. The queue carries raw pointers because
// boost::lockfree::queue needs a trivially copyable element, which a struct holding a wstring is
// not; whoever pops a line must delete it.
struct QueuedLine {
    int channel;
    int priority;
    std::wstring text;
};

// Guards creation and deletion of the instance, not the settings inside it.
std::mutex instanceMutex;
DebugOutput* instance = nullptr;

// Default debugger sink. It adds no line break, so the text must bring its own.
void writeStderr(const std::wstring& text) {
    std::string s = toNarrow(text);
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

struct DebugOutput::Impl {
    FILE* logFile = nullptr;
    // Mutes are indexed by channel number, 0 to 20.
    bool debuggerMute[eDebugChannelMax] = {};
    bool fileMute[eDebugChannelMax] = {};
    int debuggerMinPriority = 0;
    int fileMinPriority = 0;
    bool debuggerDecoration = true;
    bool fileDecoration = true;
    // A default-constructed id means that no owner has been recorded yet.
    std::atomic<std::thread::id> owner{std::thread::id()};
    // 64 is the number of nodes allocated up front; push allocates more when they run out.
    boost::lockfree::queue<QueuedLine*> queue{64};
    bool dropNetwork = true;
    Sink debugger = writeStderr;
    Sink messageBox;
    NarrowSink narrow;
    int defaultChannel = eDebugChannelSystem;
    // Atomic because output() reads it on whichever thread is logging.
    std::atomic<bool> direct{false};
};

DebugOutput::DebugOutput() : impl(std::make_unique<Impl>()) {}

DebugOutput::~DebugOutput() {
    closeLogFile();
    // Lines still queued are freed without being printed. The queue's own destructor would release
    // its nodes but not the lines they point to.
    QueuedLine* line = nullptr;
    while (impl->queue.pop(line))
        delete line;
}

DebugOutput* DebugOutput::getInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance)
        instance = new DebugOutput();
    return instance;
}

void DebugOutput::destroyInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    delete instance;
    instance = nullptr;
}

// Numbers without a case, such as -1 or 20, read as "Unknown".
const wchar_t* DebugOutput::channelName(int channel) {
    switch (channel) {
        case 0:
            return L"System";
        case 1:
            return L"GameObjects";
        case 2:
            return L"SoundSystem";
        case 3:
            return L"InputSystem";
        case 4:
            return L"Rendering";
        case 5:
            return L"Octree";
        case 6:
            return L"Content";
        case 7:
            return L"UISystem";
        case 8:
            return L"CraftSystem";
        case 9:
            return L"Player";
        case 10:
            return L"Terrain";
        case 11:
            return L"Generation";
        case 12:
            return L"Parsing";
        case 13:
            return L"ParticleSystem";
        case 14:
            return L"MaterialSystem";
        case 16:
            return L"D3D";
        case 17:
            return L"Lua";
        case 18:
            return L"Network Server";
        case 19:
            return L"Network Client";
        default:
            return L"Unknown";
    }
}

const wchar_t* DebugOutput::priorityName(int priority) {
    switch (priority) {
        case 0:
            return L"None";
        case 1:
            return L"Info";
        case 2:
            return L"Warning";
        case 3:
            return L"Error";
        case 4:
            return L"Critical";
        case 5:
            return L"Severe";
        default:
            return L"Unknown";
    }
}

// Asked by the channel-taking entries before they format, so a dropped line costs no formatting.
// output() does not ask, so a direct call on channel 18 or 19 gets through.
bool DebugOutput::dropsChannel(int channel) const {
    return impl->dropNetwork && (channel == eDebugChannelNetworkServer || channel == eDebugChannelNetworkClient);
}

void DebugOutput::formatAndOutput(int channel, int priority, const wchar_t* format, va_list args) {
    output(channel, priority, vformatWide(kBufferChars, format, args));
}

void DebugOutput::formatAndOutputA(int channel, int priority, const char* format, va_list args) {
    std::string text = vformatNarrow(kBufferChars, format, args);
    // The narrow sink replaces output() altogether: it runs on the calling thread, with no queue,
    // mutes, minimum priorities or log file in between.
    if (impl->narrow) {
        impl->narrow(channel, priority, text);
        return;
    }
    output(channel, priority, toWide(text));
}

void DebugOutput::print(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndOutput(impl->defaultChannel, ePriorityInfo, format, args);
    va_end(args);
}

void DebugOutput::printChannel(int channel, const wchar_t* format, ...) {
    if (dropsChannel(channel))
        return;
    va_list args;
    va_start(args, format);
    formatAndOutput(channel, ePriorityInfo, format, args);
    va_end(args);
}

void DebugOutput::printChannelPriority(int channel, int priority, const wchar_t* format, ...) {
    if (dropsChannel(channel))
        return;
    va_list args;
    va_start(args, format);
    formatAndOutput(channel, priority, format, args);
    va_end(args);
}

void DebugOutput::printA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndOutputA(impl->defaultChannel, ePriorityInfo, format, args);
    va_end(args);
}

void DebugOutput::printChannelA(int channel, const char* format, ...) {
    if (dropsChannel(channel))
        return;
    va_list args;
    va_start(args, format);
    formatAndOutputA(channel, ePriorityInfo, format, args);
    va_end(args);
}

void DebugOutput::printChannelPriorityA(int channel, int priority, const char* format, ...) {
    if (dropsChannel(channel))
        return;
    va_list args;
    va_start(args, format);
    formatAndOutputA(channel, priority, format, args);
    va_end(args);
}

void DebugOutput::DebugPrint(const std::string& text) {
    std::wstring wide = toWide(text);
    // Keeps at most 2047 characters: a script text of 3000 loses its last 953.
    if (wide.size() > kBufferChars - 1)
        wide.resize(kBufferChars - 1);
    output(eDebugChannelLua, ePriorityError, wide);
}

void DebugOutput::output(int channel, int priority, const std::wstring& text) {
    // The text is copied because the caller's string may be gone by the time the owner flushes.
    if (!impl->direct.load() && !isOwnerThread()) {
        impl->queue.push(new QueuedLine{channel, priority, text});
        return;
    }
    // A channel such as -1 or 21 has no mute slot and would index outside the arrays, so it cannot
    // be muted and is filtered by priority alone.
    const bool validSlot = channel >= 0 && channel < eDebugChannelMax;
    // Called where a decorated line is needed, so filtered lines are not formatted twice. Channel
    // 12 with priority 2 gives "[Parsing, Warning]", a tab and the text.
    auto decorate = [&]() {
        std::wstring line =
            formatWide(kBufferChars, L"[%s, %s]\t%s", channelName(channel), priorityName(priority), text.c_str());
        return line;
    };
    // The file has its own filters, independent of the debugger's. With a minimum of 2, Info (1)
    // is skipped and Warning (2) is written.
    if (impl->logFile && !(validSlot && impl->fileMute[channel]) && priority >= impl->fileMinPriority) {
        std::string bytes = toNarrow(impl->fileDecoration ? decorate() : text);
        std::fwrite(bytes.data(), 1, bytes.size(), impl->logFile);
        // Flushed line by line, so the last message has left the process's buffer if it stops
        // right after.
        std::fflush(impl->logFile);
    }
    // This return also skips the message box, so muting a channel for the debugger silences its
    // boxes too.
    if ((validSlot && impl->debuggerMute[channel]) || priority < impl->debuggerMinPriority)
        return;
    // Undecorated output ends in this branch; the message-box hook is reached in decorated mode
    // only.
    if (!impl->debuggerDecoration) {
        if (impl->debugger)
            impl->debugger(text);
        return;
    }
    std::wstring line = decorate();
    if (impl->debugger)
        impl->debugger(line);
    if (priority > ePriorityWarning && impl->messageBox)
        impl->messageBox(line);
}

void DebugOutput::flushQueue() {
    // On another thread output() would queue each popped line again and the loop might never end.
    if (!isOwnerThread())
        return;
    QueuedLine* line = nullptr;
    while (impl->queue.pop(line)) {
        // Takes ownership before printing, so the line is freed even if a sink throws.
        std::unique_ptr<QueuedLine> owned(line);
        output(owned->channel, owned->priority, owned->text);
    }
}

void DebugOutput::setOwnerThread() {
    impl->owner.store(std::this_thread::get_id());
}

bool DebugOutput::isOwnerThread() const {
    // Loaded once, so both comparisons see the same id.
    std::thread::id owner = impl->owner.load();
    return owner != std::thread::id() && owner == std::this_thread::get_id();
}

// An empty sink turns debugger output off. The member is not locked, so replace it while no other
// thread can be printing.
void DebugOutput::setDebuggerSink(Sink sink) {
    impl->debugger = std::move(sink);
}

void DebugOutput::setMessageBoxHook(Sink hook) {
    impl->messageBox = std::move(hook);
}

bool DebugOutput::openLogFile(const std::wstring& path) {
    // The previous log is closed first, so a failed open leaves no log file at all.
    closeLogFile();
    impl->logFile = std::fopen(toNarrow(path).c_str(), "ab");
    return impl->logFile != nullptr;
}

void DebugOutput::closeLogFile() {
    if (impl->logFile) {
        std::fclose(impl->logFile);
        // Cleared so that closing twice, as the destructor may do, is harmless.
        impl->logFile = nullptr;
    }
}

void DebugOutput::setDropNetworkChannels(bool drop) {
    impl->dropNetwork = drop;
}

// print and printA skip the network drop test, so their lines pass even if this is set to 18 or
// 19.
void DebugOutput::setDefaultChannel(int channel) {
    impl->defaultChannel = channel;
}

// An empty sink puts the narrow entries back on the common path.
void DebugOutput::setNarrowSink(NarrowSink sink) {
    impl->narrow = std::move(sink);
}

// Lines queued before the switch still wait for flushQueue().
void DebugOutput::setDirectFromAnyThread(bool direct) {
    impl->direct.store(direct);
}

void DebugOutput::setDebuggerMute(int channel, bool muted) {
    if (channel >= 0 && channel < eDebugChannelMax)
        impl->debuggerMute[channel] = muted;
}

void DebugOutput::setFileMute(int channel, bool muted) {
    if (channel >= 0 && channel < eDebugChannelMax)
        impl->fileMute[channel] = muted;
}

// Inclusive: 2 lets Warning and above through. It limits the message box as well.
void DebugOutput::setDebuggerMinPriority(int priority) {
    impl->debuggerMinPriority = priority;
}

void DebugOutput::setFileMinPriority(int priority) {
    impl->fileMinPriority = priority;
}

void DebugOutput::setDecoration(bool debugger, bool file) {
    impl->debuggerDecoration = debugger;
    impl->fileDecoration = file;
}
