#pragma once

#include <cwchar>
#include <utility>

#include "kepxpmi/kepxpmi_utils.hxx"
#include "vexo/memory.hxx"

// An ordered list of owned texts, narrow (char) or wide (wchar_t), each possibly absent: the
// text fields of a PMI object. The array and the texts come from the tracked allocator. Copies
// are deep, so an object holding a list may be copied member-wise.
template <class Char>
class kepxpmi_text_fields {
  public:
    kepxpmi_text_fields() = default;
    kepxpmi_text_fields(const kepxpmi_text_fields& other) {
        resize(other.count_);
        for (int i = 0; i < count_; ++i)
            copy_text(other.texts_[i], texts_[i]);
    }
    kepxpmi_text_fields& operator=(const kepxpmi_text_fields& other) {
        kepxpmi_text_fields copy(other);
        std::swap(count_, copy.count_);
        std::swap(texts_, copy.texts_);
        return *this;
    }
    ~kepxpmi_text_fields() { resize(0); }

    int count() const { return count_; }
    // Null for an index out of range and for an absent text.
    const Char* at(int index) const { return in_range(index) ? texts_[index] : nullptr; }

    // Texts beyond a smaller count are released; new positions are absent. A count of 0 or less
    // leaves no texts.
    void resize(int count) {
        const int new_count = count > 0 ? count : 0;
        Char** texts =
            new_count > 0 ? vexo_new_array<Char*>(static_cast<std::size_t>(new_count)) : nullptr;
        for (int i = 0; i < count_; ++i) {
            if (i < new_count)
                texts[i] = texts_[i];
            else
                vexo_delete_array(texts_[i]);
        }
        vexo_delete_array(texts_);
        texts_ = texts;
        count_ = new_count;
    }
    // Out of range, nothing happens; otherwise the text becomes a copy of `text` (absent for
    // null).
    void set(int index, const Char* text) {
        if (!in_range(index))
            return;
        vexo_delete_array(texts_[index]);
        texts_[index] = nullptr;
        copy_text(text, texts_[index]);
    }

  private:
    bool in_range(int index) const { return index >= 0 && index < count_; }
    static void copy_text(const char* source, char*& target) { CopyString(source, target); }
    static void copy_text(const wchar_t* source, wchar_t*& target) {
        CopyWideString(source, target);
    }

    int count_ = 0;
    Char** texts_ = nullptr;
};
