-- getWebData of the pipe table, as the desktop client sends it; with
-- AQ_WRK_METHOD=GET the same reply fetched as a static file.
wrk.method = os.getenv("AQ_WRK_METHOD") or "POST"
wrk.path = "/apis/api_gateway.php?r=0.5"
if wrk.method == "POST" then
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded; charset=UTF-8"
  wrk.body = os.getenv("AQ_WRK_BODY")
end
wrk.headers["X-Requested-With"] = "XMLHttpRequest"
wrk.headers["Accept"] = "application/json"
wrk.headers["sessionid"] = "null"

local bad = 0
response = function(status, headers, body)
  if status ~= 200 or not string.find(body, '"code":0', 1, true) then bad = bad + 1 end
end

done = function(summary, latency, requests)
  io.write(string.format("RESULT requests/s %.0f  p50 %.2f ms  p99 %.2f ms  errors %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000,
    summary.errors.status + summary.errors.connect + summary.errors.read +
    summary.errors.write + summary.errors.timeout + bad))
end
