#include "SignOnThrottle.h"

#include <soci/soci.h>

#include <algorithm>

namespace appserver {
using std::chrono::milliseconds;

namespace {

constexpr long long rateWindow = 60 * 1000;  // the address's rate counts per minute

std::string loginKey(const std::string& login) { return "u:" + login; }
// A login has no control characters (checked before), so a new line parts the two.
std::string pairKey(const std::string& login, const std::string& address) { return "p:" + login + "\n" + address; }

long long millis(SignOnThrottle::Clock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// A failure starts a record afresh when the record was already forgotten.
const char* const countFailure =
    "INSERT INTO sign_on_failures (subject, failures, last_failure) VALUES (:s, 1, :n)"
    " ON CONFLICT (subject) DO UPDATE SET"
    " failures = CASE WHEN sign_on_failures.last_failure < :f"
    " OR (sign_on_failures.failures >= :l AND sign_on_failures.last_failure <= :e)"
    " THEN 1 ELSE sign_on_failures.failures + 1 END,"
    " last_failure = excluded.last_failure";

const char* const countCheck =
    "INSERT INTO sign_on_checks (address, window_start, checks) VALUES (:a, :w, 1)"
    " ON CONFLICT (address) DO UPDATE SET"
    " checks = CASE WHEN sign_on_checks.window_start = excluded.window_start"
    " THEN sign_on_checks.checks + 1 ELSE 1 END,"
    " window_start = excluded.window_start";

}  // namespace

// A record is forgotten once its lock-out is over, or after a quiet spell
// as long as the longest wait: its last failure before this instant.
long long SignOnThrottle::forgetBefore(long long now) const {
    return now - std::max(settings_.lockout, settings_.maxDelay).count();
}

std::optional<SignOnThrottle::Record> SignOnThrottle::find(soci::session& sql, const std::string& key,
                                                           long long now) const {
    Record r;
    soci::indicator found = soci::i_null;
    sql << "SELECT failures, last_failure FROM sign_on_failures WHERE subject = :s", soci::into(r.failures, found),
        soci::into(r.last), soci::use(key);
    if (!sql.got_data() || found != soci::i_ok) return std::nullopt;
    const bool lockedOut = r.failures >= static_cast<int>(settings_.lockoutFailures);
    if (r.last < forgetBefore(now) || (lockedOut && now >= r.last + settings_.lockout.count())) return std::nullopt;
    return r;
}

// The wait a record imposes, from its last failure: none for the first
// failures, then the first delay doubling with each failure up to the
// maximum, then the lock-out.
std::optional<long long> SignOnThrottle::blockedUntil(const Record& r, bool& lockout) const {
    const auto failures = static_cast<unsigned>(r.failures);
    lockout = failures >= settings_.lockoutFailures;
    if (lockout) return r.last + settings_.lockout.count();
    if (failures < settings_.freeFailures) return std::nullopt;
    const unsigned doublings = std::min(failures - settings_.freeFailures, 30u);
    const auto delay = std::min<milliseconds>(settings_.firstDelay * (1ll << doublings), settings_.maxDelay);
    return r.last + delay.count();
}

SignOnThrottle::Verdict SignOnThrottle::admit(soci::session& sql, const std::string& login, const std::string& address,
                                              Clock::time_point at) {
    const long long now = millis(at);
    Verdict verdict;
    auto refuse = [&](long long end, bool lockout, const std::string& why) {
        verdict.allowed = false;
        verdict.lockedOut |= lockout;
        verdict.retryAfter = std::max(verdict.retryAfter, milliseconds(end - now));
        if (!verdict.detail.empty()) verdict.detail += "; ";
        verdict.detail += why;
    };
    const auto pair = find(sql, pairKey(login, address), now);
    for (const auto& [what, r] :
         {std::pair{"usuario", find(sql, loginKey(login), now)}, std::pair{"usuario desde la dirección", pair}}) {
        bool lockout = false;
        const auto end = r ? blockedUntil(*r, lockout) : std::nullopt;
        if (!end || *end <= now) continue;
        refuse(*end, lockout,
               std::string(what) + (lockout ? " bloqueado " : " en espera ") + std::to_string(*end - now) +
                   " ms tras " + std::to_string(r->failures) + " fallos");
    }
    const long long window = now - now % rateWindow;
    if (verdict.allowed && pair) {
        long long start = 0;
        int checks = 0;
        sql << "SELECT window_start, checks FROM sign_on_checks WHERE address = :a", soci::into(start),
            soci::into(checks), soci::use(address);
        if (sql.got_data() && start == window && static_cast<unsigned>(checks) >= settings_.addressChecksPerMinute)
            refuse(window + rateWindow, false,
                   "dirección con " + std::to_string(checks) + " comprobaciones en este minuto");
    }
    if (verdict.allowed) sql << countCheck, soci::use(address), soci::use(window);
    return verdict;
}

void SignOnThrottle::count(soci::session& sql, const std::string& key, long long now) const {
    const long long forget = forgetBefore(now), lockoutOver = now - settings_.lockout.count();
    const int lockoutFailures = static_cast<int>(settings_.lockoutFailures);
    sql << countFailure, soci::use(key), soci::use(now), soci::use(forget), soci::use(lockoutFailures),
        soci::use(lockoutOver);
}

// What is kept stays bounded: forgotten records go, and past minutes of
// the addresses' rates (both cheap, by index); every `capEvery` failures
// counted here, the oldest records beyond the configured number too (that
// reads the index up to that number, so not on every failure).
void SignOnThrottle::prune(soci::session& sql, long long now) {
    const long long forget = forgetBefore(now), window = now - now % rateWindow;
    sql << "DELETE FROM sign_on_failures WHERE last_failure < :f", soci::use(forget);
    sql << "DELETE FROM sign_on_checks WHERE window_start < :w", soci::use(window);
    if (++failuresCounted_ % capEvery != 0) return;
    long long oldestKept = 0;
    const long long offset = static_cast<long long>(settings_.maxTracked) - 1;
    sql << "SELECT last_failure FROM sign_on_failures ORDER BY last_failure DESC LIMIT 1 OFFSET :o",
        soci::into(oldestKept), soci::use(offset);
    if (sql.got_data()) sql << "DELETE FROM sign_on_failures WHERE last_failure < :k", soci::use(oldestKept);
}

void SignOnThrottle::failed(soci::session& sql, const std::string& login, const std::string& address,
                            Clock::time_point at) {
    const long long now = millis(at);
    soci::transaction both(sql);  // one commit for the lot
    count(sql, loginKey(login), now);
    count(sql, pairKey(login, address), now);
    prune(sql, now);
    both.commit();
}

void SignOnThrottle::succeeded(soci::session& sql, const std::string& login, const std::string& address) {
    const std::string user = loginKey(login), pair = pairKey(login, address);
    sql << "DELETE FROM sign_on_failures WHERE subject IN (:u, :p)", soci::use(user), soci::use(pair);
}

std::string SignOnThrottle::state(soci::session& sql, const char* what, const std::string& key, long long now) const {
    const auto r = find(sql, key, now);
    if (!r) return std::string(what) + ": sin fallos";
    std::string text = std::string(what) + ": " + std::to_string(r->failures) + " fallos";
    bool lockout = false;
    if (const auto end = blockedUntil(*r, lockout); end && *end > now)
        text += (lockout ? ", bloqueado " : ", espera ") + std::to_string(*end - now) + " ms";
    return text;
}

std::string SignOnThrottle::describe(soci::session& sql, const std::string& login, const std::string& address,
                                     Clock::time_point at) {
    const long long now = millis(at);
    return state(sql, "usuario", loginKey(login), now) + "; " +
           state(sql, "usuario desde la dirección", pairKey(login, address), now);
}

}  // namespace appserver
