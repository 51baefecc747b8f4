// A file the simulator writes as it runs: the waveform (VCD) and the trace
// file. Both must hold everything up to the last change even when the
// program ends abnormally (abort, a crash, a kill), without a system call
// per line.
//
// A regular file is written through a shared mapping of the file, so the
// bytes reach the system's page cache as they are copied in, and the system
// writes them out whatever becomes of the process. Each line goes in whole
// or not at all (whole_line.h), so after an abnormal end, at whatever
// instant, the file holds whole lines up to its first zero byte. The file
// grows in windows of WINDOW_BYTES, each mapped with SLACK_BYTES more of the
// next, so that a line begun in a window ends in the same mapping; their
// disk space is reserved before the window is mapped: a full disk is then a
// failed write, never a fault on a page. Each window asks for large pages
// of the file's cache, where the system makes them: a fault per 2 MiB, not
// per 4 KiB. A normal close cuts the file to the bytes written; after an
// abnormal end it may run on in zero bytes to the end of the last mapping,
// which readers pass over.
//
// Anything else (a pipe, a terminal, /dev/null, /dev/full) is written through
// a buffer of BUFFER_BYTES; what the buffer holds at an abnormal end is lost.
//
// Opening keeps apart finding the file from emptying it, so that a refused
// configuration can take back what it opened and leave no new file behind.
// A regular file has one writer: it is locked while written, and a child
// made by fork leaves its parent's files alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "whole_line.h"

namespace ulvex::sim {

class OutputFile {
  public:
    static constexpr std::size_t WINDOW_BYTES = std::size_t{4} << 20U;
    static constexpr std::size_t SLACK_BYTES = std::size_t{64} << 10U;
    static constexpr std::size_t BUFFER_BYTES = std::size_t{64} << 10U;

    // Opens path for writing, creating it if it is not there, without
    // changing what it holds. what names the file in messages ("waveform",
    // "trace"). Null when it cannot be opened, with the reason in error.
    // windowBytes, a multiple of 64 KiB, is smaller only in tests that
    // cross many windows.
    static std::unique_ptr<OutputFile> Open(const std::string &path, std::string_view what,
                                            std::string &error,
                                            std::size_t windowBytes = WINDOW_BYTES);

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Closes as Close() does.
    ~OutputFile();

    // Empties the file and begins writing at its start; a regular file is
    // locked against other writers that take the same lock (another
    // simulator) until it is closed. false on failure.
    bool Start();
    // Closes the file and removes it again if Open() created it.
    void Discard();

    // Appends whole lines, each ending in '\n' and holding no zero byte;
    // they appear in the file together, or not at all. After the first
    // failure nothing more is written. More than SLACK_BYTES go in as
    // several pieces of whole lines; a line longer than that (none of the
    // simulator's) may show in part after an abnormal end.
    void Append(std::string_view lines);
    // Room for one line of up to max bytes (max at most SLACK_BYTES) in the
    // file's own memory or its buffer, for a writer that formats in place:
    // it stores the line's bytes after the first from LineRoom(max) + 1 on
    // and hands the first to CommitLine, which stores it last
    // (whole_line.h). Null when there is none just now (Append then).
    // Inline: the waveform formats every change this way.
    char *LineRoom(std::size_t max) {
        if (!writable_ || Inherited()) {
            return nullptr;
        }
        if (mapped_) {
            // A window's slack holds any line begun inside it.
            return window_ != nullptr ? window_ + used_ : nullptr;
        }
        return buffer_ && buffered_ + max <= BUFFER_BYTES ? buffer_.get() + buffered_
                                                          : BufferRoom(max);
    }
    void CommitLine(char first, std::size_t size) {
        if (!mapped_) {
            buffer_[buffered_] = first;
            buffered_ += size;
        } else {
            line::StoreFirst(window_ + used_, first);
            if ((used_ += size) >= windowBytes_) {
                NextWindow();
            }
        }
    }
    // Hands buffered bytes (of a file that is not mapped) to the system now.
    void Flush();
    // Writes out what is buffered, cuts a mapped file to its length, closes.
    // false if this or any write before it failed; a failure nobody was told
    // of (MarkReported) goes to stderr then, so it is never lost.
    bool Close();

    bool Failed() const { return failed_; }
    // "writing the trace file t.txt failed: No space left on device", or "".
    std::string FailureText() const;
    // The program has been told of the failure (by a result or a query).
    void MarkReported() { reported_ = failed_; }
    const std::string &Path() const { return path_; }
    // Whether the file is written through a mapping (a regular file).
    bool Mapped() const { return mapped_; }

  private:
    struct Native;

    OutputFile(std::string path, std::string_view what, std::unique_ptr<Native> native,
               bool created, bool regular, std::size_t windowBytes);
    bool CloseNative();
    // Whether this process got the file by fork from the one that opened it.
    // Inline: asked before every piece written.
#if defined(_WIN32)
    // No fork on Windows.
    static constexpr bool Inherited() {
        return false;
    }
#else
    bool Inherited() const {
        return generation_ != forkGeneration.load(std::memory_order_relaxed);
    }
    // Counted up in every child made by fork (CountFork).
    static std::atomic<unsigned> forkGeneration;
    static void CountFork();
    // forkGeneration now, CountFork registered for each fork from now on.
    static unsigned Generation();
    // forkGeneration where the file was opened.
    unsigned generation_ = 0;
#endif
    void Fail(std::string reason);
    bool MapWindow(uint64_t offset);
    void UnmapWindow();
    void AppendMapped(std::string_view lines);
    void AppendBuffered(std::string_view bytes);
    // Room for max bytes in the buffer, flushing it first if need be.
    char *BufferRoom(std::size_t max);
    // Past the end of the window: maps the next one, which holds the end of
    // the last lines already.
    void NextWindow();

    std::string path_;
    std::string what_;
    std::unique_ptr<Native> native_;
    bool created_;
    bool mapped_;
    bool open_ = true;
    bool started_ = false; // locked and emptied: ours to cut at the close
    bool failed_ = false;
    bool writable_ = true; // open_ and not failed_: one test a piece
    bool reported_ = false;
    std::string reason_;

    // Mapped: the window at windowOffset_ (windowBytes_ + SLACK_BYTES),
    // filled up to used_, which stays below windowBytes_ between lines.
    std::size_t windowBytes_;
    char *window_ = nullptr;
    uint64_t windowOffset_ = 0;
    std::size_t used_ = 0;
    // Buffered: BUFFER_BYTES, made at the first write, filled up to buffered_.
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
};

} // namespace ulvex::sim
