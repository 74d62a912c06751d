/*
 * Posts one batch as JSON and returns the HTTP status, whatever it is; exceptions pass through to
 * TelemetryClient, which counts them as a failed send.
 */
#include "Telemetry/TelemetryTransport.h"

#include "DemoCore/net/HttpClient.h"

namespace clipmoor {

long HttpTelemetryTransport::send(const std::string& url, const std::string& body,
                                  const std::atomic<bool>& cancel) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"content-type", "application/json"}};
    request.body = body;
    request.maxResponseBytes = 64 * 1024;
    request.options.limits = {timeout, timeout};
    request.options.redirects = net::Redirects::none;
    // Passed by address, so the caller's flag must outlive the request.
    request.options.cancel = &cancel;
    return net::send(request).status;
}

}  // namespace clipmoor
