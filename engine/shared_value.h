#pragma once

#include <memory>
#include <utility>

namespace sonmira {

// A value that many holders share (the conversion of every entry of a long
// list of like files): one pointer each, the value held once. It reads as
// the value it holds; edit() first gives a holder that shares its value a
// copy of its own, so that no change reaches the others. A holder set to
// nothing reads as a default value, and takes no block.
template <typename T>
class shared_value {
public:
    shared_value() = default;
    shared_value(T value) : value_(std::make_shared<T>(std::move(value))) {}

    const T& get() const { return value_ ? *value_ : fallback(); }
    operator const T&() const { return get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    T& edit() {
        if (!value_ || value_.use_count() > 1) value_ = std::make_shared<T>(get());
        return *value_;
    }
    // The two hold one value, not two equal ones.
    bool shares_with(const shared_value& other) const {
        return value_ != nullptr && value_ == other.value_;
    }

private:
    static const T& fallback() {
        static const T nothing{};
        return nothing;
    }

    std::shared_ptr<T> value_;
};

} // namespace sonmira
