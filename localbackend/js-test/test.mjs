// The gateway through the official JavaScript client (supabase-js 2.109.0 on
// Node 20): sign-up, sign-in, reads with filters, writes (max-affected and
// counts included), storage upload and public read, password change, refresh,
// sign-out. Needs the environment of scripts/test.sh plus GW_JS_TABLE and
// GW_JS_BUCKET (made by run_js_test.sh).
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';

const url = process.env.SUPABASE_URL;
const anon = process.env.SUPABASE_ANON_KEY;
const table = process.env.GW_JS_TABLE;
const bucket = process.env.GW_JS_BUCKET;

// Node 20 has no global WebSocket; the realtime client is built eagerly but
// never connects here, so any WebSocket-like class will do.
class NoWebSocket { constructor() {} close() {} send() {} }

function memoryStorage() {
  const m = new Map();
  return {
    map: m,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => { m.set(k, v); },
    removeItem: (k) => { m.delete(k); },
  };
}

function client(base, storage) {
  return createClient(base, anon, {
    auth: { storage, flowType: 'pkce', autoRefreshToken: false, persistSession: true },
    realtime: { transport: NoWebSocket },
  });
}

const results = [];
async function step(name, fn) {
  try {
    await fn();
    results.push(['PASS', name]);
  } catch (e) {
    results.push(['FAIL', name, e && e.stack ? e.stack : String(e)]);
  }
}

const storage = memoryStorage();
const sb = client(url, storage);
const email = `js-${Math.random().toString(16).slice(2)}@example.test`;
const password = 'js-secret-1';
let rowId;

await step('sign up signs in at once and stores the session', async () => {
  const { data, error } = await sb.auth.signUp({ email, password });
  assert.equal(error, null);
  assert.ok(data.session, 'session expected');
  assert.equal(data.user.email, email);
  const key = `sb-${new URL(url).hostname.split('.')[0]}-auth-token`;
  assert.equal(key, 'sb-127-auth-token');
  const stored = JSON.parse(storage.getItem(key));
  assert.equal(stored.access_token, data.session.access_token);
  assert.equal(stored.user.id, data.user.id);
});

await step('sign-in errors carry the code and message', async () => {
  const { data, error } = await sb.auth.signInWithPassword({ email, password: 'wrong-one' });
  assert.equal(data.session, null);
  assert.equal(error.message, 'Invalid login credentials');
  assert.equal(error.code, 'invalid_credentials');
  assert.equal(error.status, 400);
});

await step('sign out and sign in again', async () => {
  const out = await sb.auth.signOut();
  assert.equal(out.error, null);
  assert.equal(storage.map.size, 0);
  const { data, error } = await sb.auth.signInWithPassword({ email, password });
  assert.equal(error, null);
  assert.equal(data.user.email, email);
});

await step('insert returns the stored row', async () => {
  const { data, error } = await sb.from(table).insert({ name: 'a+b@x.test', n: 1 }).select().single();
  assert.equal(error, null);
  assert.ok(data.id > 0);
  assert.equal(data.name, 'a+b@x.test');
  rowId = data.id;
  const more = await sb.from(table).insert([{ name: 'other', n: 2, flag: true }, { name: null, n: 3 }]);
  assert.equal(more.error, null);
  assert.equal(more.status, 201);
});

await step('select with filters and ordering', async () => {
  const eq = await sb.from(table).select('*').eq('name', 'a+b@x.test');
  assert.equal(eq.error, null);
  assert.deepEqual(eq.data.map((r) => r.id), [rowId]);
  const neq = await sb.from(table).select('n').neq('name', 'other').order('n');
  assert.deepEqual(neq.data, [{ n: 1 }]);
  const isTrue = await sb.from(table).select('n').is('flag', true);
  assert.deepEqual(isTrue.data, [{ n: 2 }]);
  const ordered = await sb.from(table).select('n').order('name', { ascending: false, nullsFirst: false });
  assert.deepEqual(ordered.data, [{ n: 2 }, { n: 1 }, { n: 3 }]);
  const limited = await sb.from(table).select('n', { count: 'exact' }).order('n').range(1, 1);
  assert.deepEqual(limited.data, [{ n: 2 }]);
  assert.equal(limited.count, 3);
  const single = await sb.from(table).select('*').eq('n', 42).single();
  assert.equal(single.error.code, 'PGRST116');
});

await step('update and delete', async () => {
  const up = await sb.from(table).update({ n: 10 }).eq('id', rowId);
  assert.equal(up.error, null);
  assert.equal(up.status, 204);
  const del = await sb.from(table).delete().eq('n', 3);
  assert.equal(del.error, null);
  const rest = await sb.from(table).select('n').order('n');
  assert.deepEqual(rest.data, [{ n: 2 }, { n: 10 }]);
});

await step('max-affected and counts of writes', async () => {
  // Strict handling: an update of more rows than allowed changes none.
  const over = await sb.from(table).update({ n: 20 }).gt('n', 0).maxAffected(1);
  assert.equal(over.error?.code, 'PGRST124');
  const after = await sb.from(table).select('n').order('n');
  assert.deepEqual(after.data, [{ n: 2 }, { n: 10 }]);
  const counted = await sb.from(table).update({ flag: false }, { count: 'exact' }).gt('n', 0).maxAffected(2);
  assert.equal(counted.error, null);
  assert.equal(counted.count, 2);
});

await step('storage upload, duplicate and public read', async () => {
  const path = `img/${Date.now()}.png`;
  const bytes = new Uint8Array([137, 80, 78, 71, 1, 2, 3]);
  const blob = new Blob([bytes], { type: 'image/png' });
  const up = await sb.storage.from(bucket).upload(path, blob, { upsert: false });
  assert.equal(up.error, null);
  assert.equal(up.data.path, path);
  assert.equal(up.data.fullPath, `${bucket}/${path}`);
  const dup = await sb.storage.from(bucket).upload(path, blob, { upsert: false });
  assert.ok(dup.error, 'duplicate must fail');
  assert.equal(dup.error.message, 'The resource already exists');
  const raw = await sb.storage.from(bucket).upload(`img/raw-${Date.now()}.bin`, bytes, { contentType: 'image/png' });
  assert.equal(raw.error, null);
  const { data } = sb.storage.from(bucket).getPublicUrl(path);
  assert.equal(data.publicUrl, `${url}/storage/v1/object/public/${bucket}/${path}`);
  const res = await fetch(data.publicUrl);
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'image/png');
  assert.deepEqual(new Uint8Array(await res.arrayBuffer()), bytes);
});

await step('password change, weak password and refresh', async () => {
  const weak = await sb.auth.updateUser({ password: '123' });
  assert.equal(weak.error.code, 'weak_password');
  const same = await sb.auth.updateUser({ password });
  assert.equal(same.error.code, 'same_password');
  const changed = await sb.auth.updateUser({ password: 'js-secret-2' });
  assert.equal(changed.error, null);
  const before = (await sb.auth.getSession()).data.session;
  const refreshed = await sb.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, before.refresh_token);
});

await step('sign out ends the session on the server', async () => {
  const token = (await sb.auth.getSession()).data.session.access_token;
  const { error } = await sb.auth.signOut();
  assert.equal(error, null);
  const user = await sb.auth.getUser(token);
  assert.ok(user.error, 'the old token must not find a session');
});

if (process.env.SUPABASE_CONFIRM_URL) {
  await step('sign up with confirmation returns no session', async () => {
    const c = client(process.env.SUPABASE_CONFIRM_URL, memoryStorage());
    const { data, error } = await c.auth.signUp({ email: `jsc-${Date.now()}@example.test`, password });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.ok(data.user.id);
  });
}

let failed = 0;
for (const [status, name, detail] of results) {
  console.log(`${status} ${name}`);
  if (status === 'FAIL') {
    failed++;
    console.log(detail);
  }
}
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
