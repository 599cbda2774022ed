#pragma once
// The user's options, persisted whole under "4Dd+hM4L" after every change and
// handed to the calculation core (setCalcOptions) before subscribers hear of it.
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <nlohmann/json.hpp>

#include "calc/options.h"
#include "store/local_store.h"

namespace aq {

inline constexpr const char* kOptionStoreKey = "4Dd+hM4L";

// The option record: all 18 fields in their fixed order.
nlohmann::ordered_json optionsToJson(const Options& options);
// Sets the field of that name from the value; false when the name is not an
// option, the value's type does not fit, or the field already holds it.
bool assignOptionField(Options& options, std::string_view name, const nlohmann::json& value);
// Each member of the record that names an option is laid over `base`.
Options optionsFromJson(const nlohmann::json& record, Options base = {});

class OptionStore {
public:
    // Reads the stored record over the defaults; an unreadable record is ignored.
    explicit OptionStore(LocalStore& store);

    const Options& get() const { return options_; }

    // Every change made in `change` is written once, then subscribers run.
    void update(const std::function<void(Options&)>& change);
    void reset();

    int subscribe(std::function<void(const Options&)> listener);
    void unsubscribe(int id);

private:
    void commit();

    LocalStore& store_;
    Options options_;
    std::map<int, std::function<void(const Options&)>> listeners_;
    int nextId_ = 1;
};

// A listener for as long as this object lives.
class OptionSubscription {
public:
    OptionSubscription() = default;
    OptionSubscription(OptionStore& store, std::function<void(const Options&)> listener)
        : store_(&store), id_(store.subscribe(std::move(listener))) {}
    ~OptionSubscription() { reset(); }
    OptionSubscription(OptionSubscription&& o) noexcept : store_(std::exchange(o.store_, nullptr)), id_(o.id_) {}
    OptionSubscription& operator=(OptionSubscription&& o) noexcept {
        if (this != &o) {
            reset();
            store_ = std::exchange(o.store_, nullptr);
            id_ = o.id_;
        }
        return *this;
    }
    void reset() {
        if (store_) store_->unsubscribe(id_);
        store_ = nullptr;
    }

private:
    OptionStore* store_ = nullptr;
    int id_ = 0;
};

}  // namespace aq
