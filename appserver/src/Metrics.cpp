/*
 * Counts answered requests and their durations by route, and writes them with the server's gauges
 * as one text for a metrics scraper. Each call to record updates two maps under the mutex; render
 * reads them under the same lock, then adds the values of the snapshot its caller passes and the
 * two atomics. Bucket counts are stored separately and summed only when rendered, so record and
 * render must agree on the order of bucketBounds.
 */
#include "Metrics.h"

#include <charconv>
#include <cmath>

namespace appserver {

namespace {

// Infinities and NaN are spelled out here because to_chars would write inf and nan. The shortest
// form of a double takes at most 24 characters, so the buffer is large enough and the result needs
// no error check.
std::string number(double value) {
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value)) return "NaN";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Writes the text format's families: a HELP and TYPE comment, then samples.
class Exposition {
public:
    void family(const char* name, const char* type, const char* help) {
        text_ += "# HELP ";
        text_ += name;
        text_ += ' ';
        text_ += help;
        text_ += "\n# TYPE ";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }
    // Labels are written in the order given, as in name{route="x",status="200"} 5; without labels
    // the braces are left out too.
    void sample(std::string_view name, const std::vector<std::pair<const char*, std::string>>& labels,
                const std::string& value) {
        text_ += name;
        if (!labels.empty()) {
            text_ += '{';
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (i) text_ += ',';
                text_ += labels[i].first;
                text_ += "=\"";
                text_ += escapeLabelValue(labels[i].second);
                text_ += '"';
            }
            text_ += '}';
        }
        text_ += ' ';
        text_ += value;
        text_ += '\n';
    }
    void gauge(const char* name, const char* help, const std::string& value) {
        family(name, "gauge", help);
        sample(name, {}, value);
    }
    // Moves the text out, so it must be the last call on the object.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

// One pass over the input, so a backslash added as an escape is not escaped again.
std::string escapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

const std::vector<double>& Metrics::bucketBounds() {
    static const std::vector<double> bounds{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
    return bounds;
}

// A request of 0.03 s is counted in the bucket for 0.05, the first bound not below it. One of 40 s
// fits no bound and goes only into count and sum.
void Metrics::record(const std::string& route, int status, std::chrono::steady_clock::duration duration) {
    const double seconds = std::chrono::duration<double>(duration).count();
    const auto& bounds = bucketBounds();
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    Histogram& h = durations_[route];
    // A route's first request creates an empty histogram; render indexes counts by every bound, so
    // it must have its full size before the lock is released.
    if (h.counts.empty()) h.counts.resize(bounds.size());
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (seconds <= bounds[i]) {
            ++h.counts[i];
            break;
        }
    ++h.count;
    h.sum += seconds;
}

std::string Metrics::render(const MetricsSnapshot& s) const {
    Exposition out;
    {
        // Held only while the maps are read; the gauges below come from the snapshot and the
        // atomics, which need no lock.
        std::lock_guard lock(mutex_);
        out.family("appserver_requests_total", "counter", "Solicitudes atendidas, por ruta y estado HTTP.");
        for (const auto& [key, count] : requests_)
            out.sample("appserver_requests_total", {{"route", key.first}, {"status", std::to_string(key.second)}},
                       std::to_string(count));
        out.family("appserver_request_duration_seconds", "histogram", "Duración de las solicitudes, por ruta.");
        const auto& bounds = bucketBounds();
        for (const auto& [route, h] : durations_) {
            // The format wants each bucket to include the smaller ones: stored counts 2, 1, 0 are
            // written as 2, 3, 3.
            std::uint64_t cumulative = 0;
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                cumulative += h.counts[i];
                out.sample("appserver_request_duration_seconds_bucket", {{"route", route}, {"le", number(bounds[i])}},
                           std::to_string(cumulative));
            }
            // Takes the total rather than the running sum, which lacks the requests slower than
            // the last bound.
            out.sample("appserver_request_duration_seconds_bucket", {{"route", route}, {"le", "+Inf"}},
                       std::to_string(h.count));
            out.sample("appserver_request_duration_seconds_sum", {{"route", route}}, number(h.sum));
            out.sample("appserver_request_duration_seconds_count", {{"route", route}}, std::to_string(h.count));
        }
    }
    out.gauge("appserver_password_checks_running", "Comprobaciones de contraseña en curso.",
              std::to_string(s.checksRunning));
    out.gauge("appserver_password_checks_waiting", "Comprobaciones de contraseña en espera de turno.",
              std::to_string(s.checksWaiting));
    // Written as a family with a loop, since gauge would repeat the HELP and TYPE lines for each
    // alias.
    out.family("appserver_db_connections_in_use", "gauge", "Conexiones a la base de datos en uso, por alias.");
    for (const auto& pool : s.pools)
        out.sample("appserver_db_connections_in_use", {{"alias", pool.alias}}, std::to_string(pool.inUse));
    out.family("appserver_db_connections_waiting", "gauge", "Solicitudes que esperan una conexión, por alias.");
    for (const auto& pool : s.pools)
        out.sample("appserver_db_connections_waiting", {{"alias", pool.alias}}, std::to_string(pool.waiting));
    out.gauge("appserver_open_connections", "Conexiones de clientes abiertas con este servidor.",
              std::to_string(open_.load(std::memory_order_relaxed)));
    // With no value the gauge is left out, since a 0 would read as no leases held.
    if (s.leasesHeld)
        out.gauge("appserver_leases_held",
                  "Carpetas de destino con una concesión vigente en la base de datos (de cualquier servidor).",
                  std::to_string(*s.leasesHeld));
    out.gauge("appserver_draining", "1 mientras el servidor se retira antes de detenerse.", draining() ? "1" : "0");
    return out.take();
}

}  // namespace appserver
