#pragma once

// Turns the fuzzer's bytes into the values the targets need. Texts are built
// from raw 16-bit units, so that lone surrogates and every other unit a
// decoder could hand on reach the code under test.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Unit() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    // A text of up to max units, its length taken from the input.
    QString Text(int max) {
        const int n = Unit() % (max + 1);
        QString s;
        s.reserve(n);
        for (int i = 0; i < n && !Empty(); ++i) {
            s.append(QChar(Unit()));
        }
        return s;
    }
    // The rest as units.
    QString Rest() {
        QString s;
        while (!Empty()) {
            s.append(QChar(Unit()));
        }
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A broken invariant is a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)
