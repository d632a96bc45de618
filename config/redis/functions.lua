#!lua name=game
-- The game's server functions: every write of a record goes through
-- game_commit, every read through game_read or game_since. Loaded by
-- load-functions.sh, which fills in the two settings below; the players' logins
-- may call these but can neither load nor read code of their own.
--
-- A record is a hash {v = version, j = JSON text, m = seal} with a history
-- stream of {j, m} entries whose ids are "<version>-1". The seal is a digest
-- of the record's key, version and text under a secret only the server holds,
-- so a value written by a raw command (not through game_commit) never passes
-- for a committed one.

local SECRET = '@INTEGRITY_SECRET@'
local MAX_VALUE_BYTES = @MAX_VALUE_BYTES@

local function seal(key, version, text)
  return redis.sha1hex(SECRET .. '\n' .. key .. '\n' .. version .. '\n' .. text)
end

-- {version, text, state}: state 1 sealed (or absent), 0 not written here.
local function current(key)
  local s = redis.call('HMGET', key, 'v', 'j', 'm')
  if not s[1] and not s[2] and not s[3] then return {0, '', 1} end
  local v = tonumber(s[1] or '')
  local text = s[2] or ''
  if not v or not s[3] or s[3] ~= seal(key, s[1], text) then return {v or 0, '', 0} end
  return {v, text, 1}
end

-- KEYS: record, history. ARGV: expected version, new text ('' removes),
-- history length, expiry in ms (0: none), and optionally the SHA-1 (hex) of
-- the text the new one was made from: a version lost in a failover and then
-- written again holds another text, and the commit is refused as if the
-- version differed.
-- {1, version} committed; {0, version, text} the version (or its text)
-- differs; errors leave everything as it was: every check runs before the
-- first write.
local function commit(keys, args)
  local key, hist = keys[1], keys[2]
  local expected, text = tonumber(args[1]), args[2]
  local keep, ttl = tonumber(args[3]), tonumber(args[4] or '0')
  local base = args[5]
  if not expected or not text or not keep or keep < 1 or not ttl or ttl < 0 then
    return redis.error_reply('ERR game_commit: bad arguments')
  end
  if #text > MAX_VALUE_BYTES then
    return redis.error_reply('TOOLARGE value of ' .. #text .. ' bytes, the limit is ' ..
                             MAX_VALUE_BYTES)
  end
  local ok, raw = pcall(redis.call, 'HGET', key, 'v')
  if not ok then return redis.error_reply('INTEGRITY record ' .. key .. ' is not a record') end
  -- The caller's value came from a sealed read or its own commit: on the
  -- version it expects, the new value replaces whatever the hash holds now.
  -- Any other answer hands back only a sealed value.
  local stale = (tonumber(raw or '0') or -1) ~= expected
  if not stale and base and base ~= '' then
    stale = redis.sha1hex(redis.call('HGET', key, 'j') or '') ~= base
  end
  if stale then
    local state = current(key)
    if state[3] == 0 then
      redis.log(redis.LOG_WARNING, 'game: record ' .. key .. ' was not written by game_commit')
      return redis.error_reply('INTEGRITY record ' .. key .. ' was not written by game_commit')
    end
    return {0, state[1], state[2]}
  end
  local v = expected + 1
  local okTop, top = pcall(redis.call, 'XREVRANGE', hist, '+', '-', 'COUNT', 1)
  if not okTop then return redis.error_reply('INTEGRITY history ' .. hist .. ' is not a stream') end
  if #top > 0 then
    local topVersion = tonumber(string.match(top[1][1], '^(%d+)%-')) or math.huge
    if topVersion >= v then
      redis.log(redis.LOG_WARNING, 'game: history ' .. hist .. ' runs ahead of its record')
      return redis.error_reply('INTEGRITY history ' .. hist .. ' runs ahead of its record')
    end
  end
  local m = seal(key, tostring(v), text)
  if text == '' then
    redis.call('HSET', key, 'v', v, 'm', m)
    redis.call('HDEL', key, 'j')
  else
    redis.call('HSET', key, 'v', v, 'j', text, 'm', m)
  end
  redis.call('XADD', hist, 'MAXLEN', keep, v .. '-1', 'j', text, 'm', m)
  if ttl > 0 then
    redis.call('PEXPIRE', key, ttl)
    redis.call('PEXPIRE', hist, ttl)
  else
    redis.call('PERSIST', key)
    redis.call('PERSIST', hist)
  end
  -- Sharded: the notice stays on the record's shard (and its replicas).
  redis.call('SPUBLISH', key, v)
  return {1, v}
end

-- KEYS: record. {version, text, sealed (1 or 0)}.
local function read(keys)
  return current(keys[1])
end

-- KEYS: record, history. ARGV: the last version the caller saw (-1: the
-- record alone).
-- {version, text, state, refused, v1, text1, v2, text2, ...}: the record and
-- its sealed history entries above that version; state 1 sealed, 0 not written
-- here, 2 sealed and the same as the last entry (text left out); refused
-- counts the entries that were not written by game_commit.
local function since(keys, args)
  local key = keys[1]
  local from = tonumber(args[1]) or -1
  local s = redis.call('HMGET', key, 'v', 'j', 'm')
  local v = tonumber(s[1] or '') or 0
  local out = {v, '', 1, 0}
  local last
  if from >= 0 then
    local entries = redis.call('XRANGE', keys[2], string.format('%d-0', from + 1), '+')
    for _, e in ipairs(entries) do
      local version = string.match(e[1], '^(%d+)%-1$')
      local fields = e[2]
      local text, m
      for i = 1, #fields - 1, 2 do
        if fields[i] == 'j' then text = fields[i + 1] elseif fields[i] == 'm' then m = fields[i + 1] end
      end
      if version and text and tonumber(version) <= v and m == seal(key, version, text) then
        out[#out + 1] = tonumber(version)
        out[#out + 1] = text
        last = {version, text, m}
      else
        out[4] = out[4] + 1
      end
    end
  end
  -- The record as its last sealed entry wrote it needs no second digest.
  if last and last[1] == s[1] and last[2] == (s[2] or '') and last[3] == s[3] then
    out[3] = 2
    return out
  end
  local state = current(key)
  out[1], out[2], out[3] = state[1], state[2], state[3]
  return out
end

-- The capped analytics stream: players append their analytics lines here and
-- nowhere else; an operator reads it (XRANGE / XREAD). The length is the
-- server's, whatever a client asks.
local MAX_ANALYTICS_BYTES = 16384
local ANALYTICS_STREAM_LENGTH = 100000
local ANALYTICS_SUFFIX = 'analytics:stream'

-- KEYS: the stream ("<prefix>analytics:stream"). ARGV: one JSON line.
-- The new entry's id.
local function analytics(keys, args)
  local key, line = keys[1], args[1]
  if not key or #keys ~= 1 or not line or #args ~= 1 then
    return redis.error_reply('ERR game_analytics: bad arguments')
  end
  if #key < #ANALYTICS_SUFFIX or string.sub(key, -#ANALYTICS_SUFFIX) ~= ANALYTICS_SUFFIX then
    return redis.error_reply('ERR game_analytics: ' .. key .. ' is not an analytics stream')
  end
  if #line == 0 or #line > MAX_ANALYTICS_BYTES then
    return redis.error_reply('TOOLARGE analytics line of ' .. #line .. ' bytes, the limit is ' ..
                             MAX_ANALYTICS_BYTES)
  end
  local ok, t = pcall(redis.call, 'TYPE', key)
  local kind = ok and (type(t) == 'table' and t.ok or t) or 'none'
  if kind ~= 'none' and kind ~= 'stream' then
    return redis.error_reply('INTEGRITY ' .. key .. ' is not a stream')
  end
  return redis.call('XADD', key, 'MAXLEN', '~', ANALYTICS_STREAM_LENGTH, '*', 'line', line)
end

redis.register_function('game_commit', commit)
redis.register_function('game_analytics', analytics)
redis.register_function{function_name = 'game_read', callback = read, flags = {'no-writes'}}
redis.register_function{function_name = 'game_since', callback = since, flags = {'no-writes'}}
