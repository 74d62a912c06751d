/*
 * Asks a service's health address over HTTPS whether it is up: any HTTP status below 500 counts,
 * so 404 passes and 503 fails.
 */
#include "DemoCore/doctor/HealthProbe.h"

#include "DemoCore/net/HttpClient.h"

namespace clipmoor::HealthProbe {

std::string serviceURL(std::string_view host) {
    return "https://" + std::string(host) + "/healthz";
}

bool answers(const std::string& url, std::chrono::milliseconds timeout) {
    const std::optional<long> status =
        net::answerStatus(url, {.connectTimeout = timeout, .totalTimeout = timeout});
    return status && *status < 500;
}

}  // namespace clipmoor::HealthProbe
