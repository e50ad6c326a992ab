#include "SignOnThrottle.h"

#include <algorithm>

namespace appserver {
using std::chrono::milliseconds;

namespace {

std::string loginKey(const std::string& login) { return "u:" + login; }
std::string addressKey(const std::string& address) { return "a:" + address; }

milliseconds until(SignOnThrottle::Clock::time_point end, SignOnThrottle::Clock::time_point now) {
    return std::chrono::ceil<milliseconds>(end - now);
}

}  // namespace

// The wait a record imposes, from its last failure: none for the first
// failures, then the first delay doubling with each failure up to the
// maximum, then the lock-out.
std::optional<SignOnThrottle::Clock::time_point> SignOnThrottle::blockedUntil(const Record& r, bool& lockout) const {
    lockout = r.failures >= settings_.lockoutFailures;
    if (lockout) return r.last + settings_.lockout;
    if (r.failures < settings_.freeFailures) return std::nullopt;
    const unsigned doublings = std::min(r.failures - settings_.freeFailures, 30u);
    const auto delay = std::min<milliseconds>(settings_.firstDelay * (1ll << doublings), settings_.maxDelay);
    return r.last + delay;
}

// A record starts afresh once its lock-out is over, or after a quiet spell
// as long as the longest wait.
bool SignOnThrottle::forgotten(const Record& r, Clock::time_point now) const {
    if (r.failures >= settings_.lockoutFailures) return now >= r.last + settings_.lockout;
    return now >= r.last + std::max(settings_.lockout, settings_.maxDelay);
}

SignOnThrottle::Record* SignOnThrottle::find(const std::string& key, Clock::time_point now) {
    auto it = records_.find(key);
    if (it == records_.end()) return nullptr;
    if (forgotten(it->second.record, now)) {
        order_.erase(it->second.position);
        records_.erase(it);
        return nullptr;
    }
    return &it->second.record;
}

void SignOnThrottle::count(const std::string& key, Clock::time_point now) {
    while (!order_.empty() &&
           (records_.size() >= settings_.maxTracked || forgotten(records_.at(order_.back()).record, now))) {
        if (order_.back() == key) break;
        records_.erase(order_.back());
        order_.pop_back();
    }
    auto it = records_.find(key);
    if (it == records_.end()) {
        order_.push_front(key);
        it = records_.emplace(key, Entry{{}, order_.begin()}).first;
    } else {
        order_.splice(order_.begin(), order_, it->second.position);
    }
    ++it->second.record.failures;
    it->second.record.last = now;
}

SignOnThrottle::Verdict SignOnThrottle::admit(const std::string& login, const std::string& address,
                                              Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Verdict verdict;
    for (const auto& [what, key] :
         {std::pair{"usuario", loginKey(login)}, std::pair{"dirección", addressKey(address)}}) {
        const Record* r = find(key, now);
        bool lockout = false;
        const auto end = r ? blockedUntil(*r, lockout) : std::nullopt;
        if (!end || *end <= now) continue;
        verdict.allowed = false;
        verdict.lockedOut |= lockout;
        verdict.retryAfter = std::max(verdict.retryAfter, until(*end, now));
        if (!verdict.detail.empty()) verdict.detail += "; ";
        verdict.detail += std::string(what) + (lockout ? " bloqueado" : " en espera") + " " +
                          std::to_string(until(*end, now).count()) + " ms tras " + std::to_string(r->failures) +
                          " fallos";
    }
    return verdict;
}

void SignOnThrottle::failed(const std::string& login, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    count(loginKey(login), now);
    count(addressKey(address), now);
}

void SignOnThrottle::succeeded(const std::string& login) {
    std::lock_guard lock(mutex_);
    if (auto it = records_.find(loginKey(login)); it != records_.end()) {
        order_.erase(it->second.position);
        records_.erase(it);
    }
}

std::string SignOnThrottle::state(const char* what, const std::string& key, Clock::time_point now) {
    const Record* r = find(key, now);
    if (!r) return std::string(what) + ": sin fallos";
    std::string text = std::string(what) + ": " + std::to_string(r->failures) + " fallos";
    bool lockout = false;
    if (const auto end = blockedUntil(*r, lockout); end && *end > now)
        text += (lockout ? ", bloqueado " : ", espera ") + std::to_string(until(*end, now).count()) + " ms";
    return text;
}

std::string SignOnThrottle::describe(const std::string& login, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return state("usuario", loginKey(login), now) + "; " + state("dirección", addressKey(address), now);
}

}  // namespace appserver
