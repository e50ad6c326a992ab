#include "RequestLimits.h"

#include <string>

#include "HttpError.h"

namespace appserver {
using nlohmann::json;

namespace {

// Thrown from inside the parser's callback to stop at the first excess.
struct Excess {
    std::string text;
};

// Counts as the parser goes: the callback sees every value before it is
// kept, and the parser itself keeps no recursion of its own.
class LimitCheck {
public:
    explicit LimitCheck(const RequestLimits& limits) : limits_(limits) {}

    bool operator()(int depth, json::parse_event_t event, const json& parsed) {
        using E = json::parse_event_t;
        if (event == E::object_start || event == E::array_start) {
            if (static_cast<std::size_t>(depth) >= limits_.maxJsonDepth)
                throw Excess{"El cuerpo de la solicitud anida más de " + std::to_string(limits_.maxJsonDepth) +
                             " niveles"};
            count();
        } else if (event == E::key || event == E::value) {
            if (parsed.is_string() && parsed.get_ref<const std::string&>().size() > limits_.maxJsonStringBytes)
                throw Excess{"El cuerpo de la solicitud trae un texto de más de " +
                             std::to_string(limits_.maxJsonStringBytes) + " bytes"};
            count();
        }
        return true;
    }

private:
    void count() {
        if (++elements_ > limits_.maxJsonElements)
            throw Excess{"El cuerpo de la solicitud trae más de " + std::to_string(limits_.maxJsonElements) +
                         " elementos"};
    }

    const RequestLimits& limits_;
    std::size_t elements_ = 0;
};

}  // namespace

json parseJsonBody(std::string_view body, const RequestLimits& limits) {
    if (body.empty()) return json::object();
    try {
        return json::parse(body.begin(), body.end(), LimitCheck(limits));
    } catch (const Excess& e) {
        badRequest(e.text);
    } catch (const json::exception& e) {
        badRequest("El cuerpo de la solicitud no es JSON válido", e.what());
    }
}

}  // namespace appserver
