#!lua name=game
-- The game's server functions: every write of a record goes through
-- game_commit, every read through game_read or game_since. Loaded by
-- load-functions.sh, which fills in the three settings below; the players' logins
-- may call these but can neither load nor read code of their own.
--
-- A record is a hash {v = version, j = JSON text, m = seal} with a history
-- stream of {j, m} entries whose ids are "<version>-1". The seal is a digest
-- of the record's key, version and text under a secret only the server holds,
-- so a value written by a raw command (not through game_commit) never passes
-- for a committed one.
--
-- A login that reaches a record can still write its hash and history with raw
-- commands (every command a function runs is checked against its caller's
-- rules). So nothing here trusts the hash alone:
-- - The record is the newest sealed state of the hash and its history: an
--   older sealed triple copied back into the hash is outvoted by the history
--   entry of the newer version (stream entries can be neither changed nor put
--   below the top), and an emptied or half-written hash reads as the last
--   sealed entry of its history.
-- - A sealed hash counts only when the history still holds its entry: a legit
--   commit always leaves it on top. A hash the history does not confirm, or
--   raw data with nothing sealed anywhere, is "lost": readers refuse it (never
--   an absent record, never an older version) and the next commit made on it
--   writes it anew above the highest sealed version it still shows.
-- - Unsealed history entries (and entries above the record's version) are
--   ignored by readers. The next commit writes the history anew without them
--   when it finds them among the entries it keeps, or when they block the id
--   of its own entry (an id above it, or a stream whose ids are used up): the
--   history is dropped (PEXPIRE 0 deletes a key at once) and its sealed
--   entries added again under their own ids, so ids stay "<version>-1".
-- - Every history is bounded in bytes (MAX_HISTORY_BYTES, the newest entry is
--   always kept) as well as in entries; every value by MAX_VALUE_BYTES.
-- A login that deletes both keys (PEXPIRE) and writes them again can make a
-- record start over; only the logins' rules can prevent that.

local SECRET = '@INTEGRITY_SECRET@'
local MAX_VALUE_BYTES = @MAX_VALUE_BYTES@
local MAX_HISTORY_BYTES = @MAX_HISTORY_BYTES@
-- Versions stay below 10^14: each prints as its digits and is exact in Lua.
local MAX_VERSION = 99999999999999
-- How many history entries a read looks through for the newest sealed one
-- (from the top, then from the hash's own version up when raw entries flood
-- the top).
local SCAN = 64

local function seal(key, version, text)
  return redis.sha1hex(SECRET .. '\n' .. key .. '\n' .. version .. '\n' .. text)
end

local function versionOf(s)
  if type(s) ~= 'string' or #s > 14 or not string.match(s, '^%d+$') then return nil end
  return tonumber(s)
end

-- A history entry: {id, bytes} and, when it is sealed, version, text and m.
local function entry(key, e)
  local id, fields = e[1], e[2]
  local x = {id = id, bytes = #id}
  local text, m
  for i = 1, #fields - 1, 2 do
    x.bytes = x.bytes + #fields[i] + #fields[i + 1]
    if fields[i] == 'j' then text = fields[i + 1] elseif fields[i] == 'm' then m = fields[i + 1] end
  end
  local n = string.match(id, '^(%d+)%-1$')
  local version = versionOf(n)
  if version and text and m and m == seal(key, n, text) then
    x.version, x.text, x.m = version, text, m
  end
  return x
end

-- The history of a record: the second key, which must be the record's own.
local function historyKey(keys)
  return keys[2] or (keys[1] .. ':h')
end

-- The record's newest sealed state: {version, text, m, lost}. lost: nothing
-- committed can be trusted though the keys hold data; version is then the
-- highest sealed version they show (0 if none). An absent record is
-- {0, '', nil}.
local function state(key, hist)
  local raw = false
  local okH, s = pcall(redis.call, 'HMGET', key, 'v', 'j', 'm')
  if not okH then
    s, raw = {}, true  -- not a hash
  end
  raw = raw or s[1] or s[2] or s[3]
  local hv = versionOf(s[1])
  local hashSealed = hv ~= nil and s[3] and s[3] == seal(key, s[1], s[2] or '')
  -- The newest sealed entry: sealed ids rise with their versions, so it is
  -- the first one from the top.
  local best
  local cursor, scanned = '+', 0
  while scanned < SCAN do
    local ok, page = pcall(redis.call, 'XREVRANGE', hist, cursor, '-', 'COUNT',
                           scanned == 0 and 1 or 16)
    if not ok then
      raw = true  -- not a stream
      break
    end
    if #page == 0 then break end
    raw = true
    for _, e in ipairs(page) do
      scanned = scanned + 1
      local x = entry(key, e)
      if x.version then
        best = x
        break
      end
    end
    if best then break end
    cursor = '(' .. page[#page][1]
  end
  local confirmed = false
  if hashSealed and not best then
    -- Unsealed entries above the scan: look for the hash's own entry and any
    -- sealed one above it.
    local ok, up = pcall(redis.call, 'XRANGE', hist, s[1] .. '-1', '+', 'COUNT', SCAN)
    for _, e in ipairs(ok and up or {}) do
      local x = entry(key, e)
      if x.version then
        if x.version == hv and x.m == s[3] then confirmed = true end
        if not best or x.version > best.version then best = x end
      end
    end
  elseif hashSealed and best.version == hv and best.m == s[3] then
    confirmed = true
  end
  if best and (not hashSealed or best.version >= hv) then
    return {best.version, best.text, best.m, false}
  end
  if hashSealed and confirmed then return {hv, s[2] or '', s[3], false} end
  if hashSealed then return {hv, '', nil, true} end
  if raw then return {best and best.version or 0, '', nil, true} end
  return {0, '', nil, false}
end

-- Writes the new entry on top of the history, keeping the newest sealed
-- entries below it within `keep` entries and MAX_HISTORY_BYTES; written anew
-- when unsealed entries are among them or the new id cannot be added.
local function appendHistory(key, hist, v, text, m, keep)
  local id = string.format('%d-1', v)
  local budget = MAX_HISTORY_BYTES - (#id + 2 + #text + #m)
  local kept, junk, rebuild = {}, 0, false
  local cursor, full = '+', false
  local ok, top = pcall(redis.call, 'XREVRANGE', hist, '+', '-', 'COUNT', 1)
  if not ok then
    rebuild = true  -- not a stream
  else
    while not full do
      local page = redis.call('XREVRANGE', hist, cursor, '-', 'COUNT', 16)
      if #page == 0 then break end
      for _, e in ipairs(page) do
        local x = entry(key, e)
        if not x.version or x.version >= v then
          rebuild = true
          junk = junk + x.bytes
          -- A flood of raw entries: what lies below it is dropped as well.
          if junk > MAX_HISTORY_BYTES then
            full = true
            break
          end
        elseif #kept + 1 >= keep or x.bytes > budget then
          full = true
          break
        else
          budget = budget - x.bytes
          kept[#kept + 1] = x
        end
      end
      cursor = '(' .. page[#page][1]
    end
  end
  if not rebuild then
    local oldest = #kept > 0 and kept[#kept].id or id
    if pcall(redis.call, 'XADD', hist, 'MINID', oldest, id, 'j', text, 'm', m) then return end
    rebuild = true  -- the stream's ids are used up, or it had ids above the top
  end
  redis.log(redis.LOG_WARNING, 'game: history ' .. hist .. ' held entries not written by ' ..
            'game_commit; written anew')
  redis.call('PEXPIRE', hist, 0)
  for i = #kept, 1, -1 do
    redis.call('XADD', hist, kept[i].id, 'j', kept[i].text, 'm', kept[i].m)
  end
  redis.call('XADD', hist, id, 'j', text, 'm', m)
end

-- KEYS: record, history. ARGV: expected version, new text ('' removes),
-- history length, expiry in ms (0: none), and optionally the SHA-1 (hex) of
-- the text the new one was made from: a version lost in a failover and then
-- written again holds another text, and the commit is refused as if the
-- version differed.
-- {1, version} committed; {0, version, text} the version (or its text)
-- differs: the record's newest sealed state (a lost record: its version and
-- no text; a commit on it from that version or later writes it anew).
-- Errors leave everything as it was: every check runs before the first write.
local function commit(keys, args)
  local key, hist = keys[1], keys[2]
  local expected, text = tonumber(args[1]), args[2]
  local keep, ttl = tonumber(args[3]), tonumber(args[4] or '0')
  local base = args[5]
  if not hist or not expected or not text or not keep or keep < 1 or not ttl or ttl < 0 then
    return redis.error_reply('ERR game_commit: bad arguments')
  end
  if hist ~= key .. ':h' then
    return redis.error_reply('ERR game_commit: ' .. hist .. ' is not the history of ' .. key)
  end
  if #text > MAX_VALUE_BYTES then
    return redis.error_reply('TOOLARGE value of ' .. #text .. ' bytes, the limit is ' ..
                             MAX_VALUE_BYTES)
  end
  local now = state(key, hist)
  if now[4] then
    -- Lost: the caller's value came from a sealed read or its own commit, or
    -- it starts again from nothing at the version the record still shows.
    if expected < now[1] then return {0, now[1], ''} end
    redis.log(redis.LOG_WARNING, 'game: record ' .. key .. ' held no sealed state; written anew')
  elseif expected ~= now[1] or (base and base ~= '' and redis.sha1hex(now[2]) ~= base) then
    return {0, now[1], now[2]}
  end
  local v = expected + 1
  if v > MAX_VERSION then
    return redis.error_reply('ERR game_commit: version ' .. v .. ' is out of range')
  end
  local m = seal(key, tostring(v), text)
  -- A record key a raw command made into another type is dropped (PEXPIRE 0
  -- deletes at once) and written anew.
  if not pcall(redis.call, 'HGET', key, 'v') then redis.call('PEXPIRE', key, 0) end
  appendHistory(key, hist, v, text, m, keep)
  if text == '' then
    redis.call('HSET', key, 'v', v, 'm', m)
    redis.call('HDEL', key, 'j')
  else
    redis.call('HSET', key, 'v', v, 'j', text, 'm', m)
  end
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

-- KEYS: record (and its history). {version, text, sealed (1 or 0)}: the
-- newest sealed state; 0 when the record is lost (version: the highest
-- sealed one it still shows).
local function read(keys)
  local now = state(keys[1], historyKey(keys))
  if now[4] then return {now[1], '', 0} end
  return {now[1], now[2], 1}
end

-- KEYS: record, history. ARGV: the last version the caller saw (-1: the
-- record alone).
-- {version, text, state, refused, v1, text1, v2, text2, ...}: the record and
-- its sealed history entries above that version; state 1 sealed, 0 lost
-- (not written here), 2 sealed and the same as the last entry (text left
-- out); refused counts the entries that were not written by game_commit.
local function since(keys, args)
  local key, hist = keys[1], historyKey(keys)
  local from = tonumber(args[1]) or -1
  local now = state(key, hist)
  local out = {now[1], '', now[4] and 0 or 1, 0}
  local last
  if from >= 0 then
    local ok, entries = pcall(redis.call, 'XRANGE', hist, string.format('%d-0', from + 1), '+')
    for _, e in ipairs(ok and entries or {}) do
      local x = entry(key, e)
      if x.version and x.version <= now[1] and (not last or x.version > last.version) then
        out[#out + 1] = x.version
        out[#out + 1] = x.text
        last = x
      else
        out[4] = out[4] + 1
      end
    end
  end
  -- The record as its last sealed entry wrote it needs no second copy.
  if not now[4] and last and last.version == now[1] and last.m == now[3] then
    out[3] = 2
  elseif not now[4] then
    out[2] = now[2]
  end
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
