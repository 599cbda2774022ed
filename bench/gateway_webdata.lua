-- getWebData of the pipe table, as the desktop client sends it.
wrk.method = "POST"
wrk.path = "/apis/api_gateway.php?r=0.5"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded; charset=UTF-8"
wrk.headers["X-Requested-With"] = "XMLHttpRequest"
wrk.headers["Accept"] = "application/json"
wrk.headers["sessionid"] = "null"
wrk.body = os.getenv("AQ_WRK_BODY")

local bad = 0
response = function(status, headers, body)
  if status ~= 200 or not string.find(body, '"code":0', 1, true) then bad = bad + 1 end
end

done = function(summary, latency, requests)
  io.write(string.format("requests/s %.0f  p50 %.2f ms  p99 %.2f ms  non-200 or refused: %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.errors.status + bad))
end
