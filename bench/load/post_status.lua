-- The window's status poll: a POST with no body. The gate's headers (Origin, X-Zarnek) come from
-- wrk's -H options, and wrk's Host header already names the listener.
wrk.method = "POST"
