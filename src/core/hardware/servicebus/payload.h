#pragma once
// PayloadValue: the payload of a service-bus message, a value of any type or none.
//
// The value is made once by the sender and shared, read-only, by every record that carries it, so
// handing a payload to many subscribers copies a reference and never the value. A subscriber that
// keeps a request keeps the value alive. Text form: the value's default text ("<nil>" when absent);
// payload records of other packages give theirs with a PayloadText overload found by
// argument-dependent lookup.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace gq::servicebus {

namespace detail {

std::string TextOfBool(bool value);
std::string TextOfSigned(long long value);
std::string TextOfUnsigned(unsigned long long value);
std::string TextOfDouble(double value);
std::string TextOfFloat(float value);
// "[a b c]", the form of every list.
std::string JoinList(const std::vector<std::string>& items);

template <class T>
struct IsList : std::false_type {};
template <class T, class A>
struct IsList<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct IsList<std::array<T, N>> : std::true_type {};

template <class T>
struct IsPointer : std::false_type {};
template <class T>
struct IsPointer<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsPointer<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct IsPointer<T*> : std::true_type {};

template <class T>
std::string TextOf(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return TextOfBool(value);
  } else if constexpr (std::is_enum_v<T>) {
    return TextOf(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return TextOfSigned(value);
  } else if constexpr (std::is_integral_v<T>) {
    return TextOfUnsigned(value);
  } else if constexpr (std::is_same_v<T, float>) {
    return TextOfFloat(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return TextOfDouble(static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (requires {
                         { PayloadText(value) } -> std::convertible_to<std::string>;
                       }) {
    return PayloadText(value);
  } else if constexpr (IsList<T>::value) {
    std::vector<std::string> items;
    items.reserve(value.size());
    for (const auto& item : value) items.push_back(TextOf(item));
    return JoinList(items);
  } else if constexpr (IsPointer<T>::value) {
    if (value == nullptr) return "<nil>";
    return "&" + TextOf(*value);
  } else {
    return "{...}";
  }
}

}  // namespace detail

class PayloadValue {
 public:
  // No payload.
  PayloadValue() = default;
  PayloadValue(std::nullptr_t) {}

  // Takes the value; a character string is kept as std::string.
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, PayloadValue> &&
           !std::is_same_v<std::remove_cvref_t<T>, std::nullptr_t>) PayloadValue(T&& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
      holder_ = std::make_shared<const Model<std::string>>(std::string(value));
    } else {
      holder_ = std::make_shared<const Model<D>>(std::forward<T>(value));
    }
  }

  bool HasValue() const { return holder_ != nullptr; }

  // typeid(void) when absent.
  const std::type_info& Type() const { return holder_ ? holder_->Type() : typeid(void); }

  // The value when it is a T, otherwise nullptr.
  template <class T>
  const T* Get() const {
    if (!holder_ || holder_->Type() != typeid(T)) return nullptr;
    return &static_cast<const Model<T>&>(*holder_).value;
  }

  template <class T>
  bool Is() const {
    return Get<T>() != nullptr;
  }

  // The default text form of the value; "<nil>" when absent.
  std::string Text() const { return holder_ ? holder_->Text() : std::string("<nil>"); }

  // True when both carry the very same shared value (or both none).
  bool SameValue(const PayloadValue& other) const { return holder_ == other.holder_; }

 private:
  struct Holder {
    virtual ~Holder() = default;
    virtual const std::type_info& Type() const noexcept = 0;
    virtual std::string Text() const = 0;
  };
  template <class T>
  struct Model final : Holder {
    template <class U>
    explicit Model(U&& v) : value(std::forward<U>(v)) {}
    const std::type_info& Type() const noexcept override { return typeid(T); }
    std::string Text() const override { return detail::TextOf(value); }
    T value;
  };

  std::shared_ptr<const Holder> holder_;
};

}  // namespace gq::servicebus
