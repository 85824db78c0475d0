// A sequence of records of any length in bounded memory: the first ones in
// memory, the rest in an anonymous temporary file, read back in order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

template <class T>
class SpillBuffer {
public:
    explicit SpillBuffer(std::size_t inMemory = 16384) : limit_(inMemory) {}
    ~SpillBuffer() { closeTail(); }
    SpillBuffer(const SpillBuffer&) = delete;
    SpillBuffer& operator=(const SpillBuffer&) = delete;

    void clear()
    {
        head_.clear();
        closeTail();
        count_ = 0;
        read_ = 0;
        failed_ = false;
    }
    // False when the record could not be kept (the temporary file failed).
    bool push(const T& v)
    {
        if (failed_) return false;
        if (head_.size() < limit_) {
            head_.push_back(v);
        } else {
            if (tail_ == nullptr) {
                if ((tail_ = std::tmpfile()) == nullptr) return fail();
                // Larger pieces than the file system's block: a large hatch
                // spills megabytes.
                tailBuffer_.reset(new char[tailBufferSize]);
                std::setvbuf(tail_, tailBuffer_.get(), _IOFBF, tailBufferSize);
            }
            if (writeRecord(v) != 1) return fail();
        }
        ++count_;
        return true;
    }
    std::size_t size() const { return count_; }
    // True once records went to the temporary file (reading them back may fail).
    bool spilled() const { return tail_ != nullptr; }
    bool failed() const { return failed_; }
    // Sequential reading from the first record.
    void rewind()
    {
        read_ = 0;
        if (tail_ != nullptr && std::fseek(tail_, 0, SEEK_SET) != 0) failed_ = true;
    }
    bool next(T& v)
    {
        if (read_ >= count_ || failed_) return false;
        if (read_ < head_.size()) {
            v = head_[read_++];
            return true;
        }
        if (read_ == head_.size() && tail_ != nullptr && std::fseek(tail_, 0, SEEK_SET) != 0) return fail();
        if (tail_ == nullptr || readRecord(v) != 1) return fail();
        ++read_;
        return true;
    }

private:
    static constexpr std::size_t tailBufferSize = 65536;
    // The stream is this buffer's alone: no lock taken per record.
#if defined(__GLIBC__)
    std::size_t writeRecord(const T& v) { return fwrite_unlocked(&v, sizeof v, 1, tail_); }
    std::size_t readRecord(T& v) { return fread_unlocked(&v, sizeof v, 1, tail_); }
#else
    std::size_t writeRecord(const T& v) { return std::fwrite(&v, sizeof v, 1, tail_); }
    std::size_t readRecord(T& v) { return std::fread(&v, sizeof v, 1, tail_); }
#endif
    bool fail()
    {
        failed_ = true;
        return false;
    }
    void closeTail()
    {
        if (tail_ != nullptr) std::fclose(tail_);
        tail_ = nullptr;
        tailBuffer_.reset();
    }
    std::size_t limit_;
    std::vector<T> head_;
    std::FILE* tail_ = nullptr;
    std::unique_ptr<char[]> tailBuffer_;   // the stream's buffer, freed behind it
    std::size_t count_ = 0;
    std::size_t read_ = 0;
    bool failed_ = false;
};
