-- loginByPass as the desktop client sends it, each request for the next of
-- AQ_ACCOUNTS seeded accounts (phones 13500000001…), so that no account meets
-- its daily login limit.
local accounts = tonumber(os.getenv("AQ_ACCOUNTS") or "400")
local password = os.getenv("AQ_PASSWORD_MD5")
local counter = 0
local threadIndex = 0

setup = function(thread)
  thread:set("offset", threadIndex)
  threadIndex = threadIndex + 1
end

request = function()
  counter = counter + 1
  local n = ((counter * 2 + (offset or 0)) % accounts) + 1
  local body = string.format("act=loginByPass&username=%d&password=%s&codeCaptcha=&ver=18",
    13500000000 + n, password)
  return wrk.format("POST", "/apis/api_gateway.php?r=0.5", {
    ["Content-Type"] = "application/x-www-form-urlencoded; charset=UTF-8",
    ["X-Requested-With"] = "XMLHttpRequest",
    ["sessionid"] = "null",
  }, body)
end

-- Successful logins are counted afterwards from the tokens they left in the
-- store; here only what wrk itself sees.
done = function(summary, latency, requests)
  io.write(string.format("RESULT requests/s %.1f  p50 %.0f ms  p99 %.0f ms  non-2xx %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.errors.status + summary.errors.connect +
    summary.errors.read + summary.errors.write + summary.errors.timeout))
end
