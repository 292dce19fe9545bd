// The storage service against the running gateway: uploads (raw and
// multipart), duplicates and upserts, public reads, row-level policies, key
// validation and size/type limits. Uses its own bucket, made through DATABASE_URL.
#include "backend.h"

#include "crypto.h"

using namespace gwtest;

namespace {

std::string B;         // public test bucket: anyone reads, signed-in users write under "img/"
std::string LIMITED;   // small, PNG-only bucket
std::string HIDDEN;    // not public
std::string token;     // a signed-in user's access token

// One client, built on the first call and reused by every test and helper that calls api().
Api &api() {
  static Api a(env("SUPABASE_URL"));
  return a;
}

void setup() {
  Db db;
  std::string s = random_suffix();
  B = "gw-test-" + s;
  LIMITED = "gw-test-small-" + s;
  HIDDEN = "gw-test-hidden-" + s;
  db.exec("insert into storage.buckets (id, name, public) values ('" + B + "', '" + B + "', true), ('" + HIDDEN +
          "', '" + HIDDEN + "', false)");
  db.exec("insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types) values ('" + LIMITED +
          "', '" + LIMITED + "', true, 16, '{image/png,text/*}')");
  // Each bucket lets signed-in users read and insert, but inserts must sit in the top folder img.
  // For example, storage.foldername of "img/a.png" gives 'img' as its first element, while
  // "other/a.png" fails the check.
  for (const std::string &b : {B, LIMITED, HIDDEN}) {
    db.exec("create policy \"ins " + b + "\" on storage.objects for insert to authenticated with check (bucket_id = '" +
            b + "' and (storage.foldername(name))[1] = 'img')");
    db.exec("create policy \"sel " + b + "\" on storage.objects for select to authenticated using (bucket_id = '" + b +
            "')");
  }
  // Only B gets an update policy, and only for rows the caller owns. Upserts into LIMITED are
  // refused for lack of this policy.
  db.exec("create policy \"upd " + B + "\" on storage.objects for update to authenticated using (bucket_id = '" + B +
          "' and owner = auth.uid())");
  // Every upload defaults to this token as its bearer, so setup must run before the tests.
  token = sign_up(api(), random_email("s"))["access_token"];
}

// The update policy exists only on B, so drops use "if exists". Objects are deleted before their
// bucket row.
void teardown() {
  Db db;
  for (const std::string &b : {B, LIMITED, HIDDEN}) {
    for (const char *p : {"ins ", "sel ", "upd "}) db.exec("drop policy if exists \"" + std::string(p) + b + "\" on storage.objects");
    db.exec("delete from storage.objects where bucket_id = '" + b + "'");
    db.exec("delete from storage.buckets where id = '" + b + "'");
  }
}

// The key is appended as given, so callers percent-encode odd keys themselves. Bearer defaults to
// the signed-in token.
Resp upload(const std::string &bucket, const std::string &key, const std::string &bytes, const std::string &type,
            httplib::Headers h = {}, const std::string &bearer = token) {
  return api().post("/storage/v1/object/" + bucket + "/" + key, bytes, h, bearer, type);
}

// A fresh client with send_apikey turned off, so these reads carry no API key and no user token.
Resp public_get(const std::string &bucket, const std::string &key) {
  Api open(env("SUPABASE_URL"));
  open.send_apikey = false;
  return open.get("/storage/v1/object/public/" + bucket + "/" + key, {}, "-");
}

// The gateway answers these errors with HTTP 400 and carries the storage status in the body's
// statusCode as a string; for example a duplicate comes back as HTTP 400 with statusCode "409".
// Only a "500" may also arrive as HTTP 500. The message is only checked to be a string.
void check_error(const Resp &r, const std::string &status_code, const std::string &error) {
  CHECK_MSG(r.status == 400 || (status_code == "500" && r.status == 500), std::to_string(r.status) + " " + r.body);
  CHECK_MSG(r.j()["statusCode"] == status_code, r.body);
  CHECK_MSG(r.j()["error"] == error, r.body);
  CHECK(r.j()["message"].is_string());
}

// Returns the count as text; tests compare it before and after to prove that refused uploads
// stored nothing.
std::string objects(const std::string &bucket) {
  return Db().scalar("select count(*) from storage.objects where bucket_id = '" + bucket + "'");
}

}  // namespace

TEST(upload_then_public_read) {
  std::string key = "img/" + random_suffix() + ".png";
  // The count of 20 keeps the whole literal, including the embedded NUL: 8 leading bytes,
  // "-bytes-" is 7, the NUL is 1 and "-end" is 4. A plain C-string constructor would stop at the
  // NUL and the round-trip would not test it.
  std::string bytes("\x89PNG\r\n\x1a\n-bytes-\0-end", 20);
  Resp up = upload(B, key, bytes, "image/png", {{"x-upsert", "false"}});
  CHECK_EQ(up.status, 200);
  CHECK_EQ(up.j()["Key"], B + "/" + key);
  CHECK(up.j()["Id"].is_string());
  Resp got = public_get(B, key);
  CHECK_EQ(got.status, 200);
  CHECK_EQ(got.body, bytes);
  CHECK_EQ(got.header("Content-Type"), "image/png");
  // The stored owner must equal the token's sub claim; the update policy on B matches on this
  // owner.
  std::string owner = Db().scalar("select owner::text from storage.objects where bucket_id = $1 and name = $2", {B, key});
  CHECK_EQ(owner, jwt_payload(token)["sub"].get<std::string>());
  // Keys with spaces and other allowed characters round-trip.
  std::string odd = "img/a b(1)+'x'.png";
  // The same encoded key is used for the read, so the stored name is the decoded one.
  CHECK_EQ(upload(B, url_encode(odd), "x", "image/png").status, 200);
  CHECK_EQ(public_get(B, url_encode(odd)).body, "x");
}

TEST(multipart_upload_uses_the_part_type) {
  std::string key = "img/" + random_suffix() + ".jpg";
  // The first item has no filename, so it is a plain form field; the second is the file part. Its
  // own image/jpeg, not the request's type, must reach the stored object, and cacheControl 3600
  // must come back as max-age=3600.
  httplib::MultipartFormDataItems items = {{"cacheControl", "3600", "", ""}, {"", "JPEGDATA", "blob", "image/jpeg"}};
  Resp up = api().multipart("/storage/v1/object/" + B + "/" + key, items, {{"x-upsert", "false"}}, token);
  CHECK_EQ(up.status, 200);
  Resp got = public_get(B, key);
  CHECK_EQ(got.body, "JPEGDATA");
  CHECK_EQ(got.header("Content-Type"), "image/jpeg");
  CHECK_EQ(got.header("Cache-Control"), "max-age=3600");
}

// The metadata part of a multipart upload nested 200,000 deep: refused like a
// REST body nested too deep, and nothing is stored.
TEST(deeply_nested_metadata_is_refused) {
  std::string key = "img/" + random_suffix() + ".png";
  // 400,000 characters: 200,000 openers then their closers.
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  httplib::MultipartFormDataItems items = {{"metadata", deep, "", ""}, {"", "PNGDATA", "blob", "image/png"}};
  Resp up = api().multipart("/storage/v1/object/" + B + "/" + key, items, {{"x-upsert", "false"}}, token);
  check_error(up, "400", "InvalidRequest");
  CHECK_EQ(Db().scalar("select count(*) from storage.objects where bucket_id = $1 and name = $2", {B, key}), "0");
  // Shallow metadata is kept.
  items[0].content = R"({"note":{"a":[1,2]}})";
  CHECK_EQ(api().multipart("/storage/v1/object/" + B + "/" + key, items, {{"x-upsert", "false"}}, token).status, 200);
  // The expected text has a space after each colon and comma, the form the database prints this
  // JSON in, not the form that was sent.
  CHECK_EQ(Db().scalar("select user_metadata::text from storage.objects where bucket_id = $1 and name = $2", {B, key}),
           R"({"note": {"a": [1, 2]}})");
}

// A file body brings its user metadata in the x-metadata header (base64 of a
// JSON object), as the official client sends it: stored like the multipart
// field, with the same depth limit; anything else in the header is refused.
TEST(the_metadata_header_of_a_file_body_is_kept) {
  std::string nested;
  // Builds {"a":{"a":...1}...} with 100 objects nested, already past the accepted depth.
  for (int i = 0; i < 100; ++i) nested += R"({"a":)";
  nested += "1" + std::string(100, '}');
  struct Case {
    std::string header;
    int status;
    std::optional<std::string> stored;  // user_metadata as the database writes it
  };
  // In order: an object kept as stored; the 100-deep object; a JSON array, refused because it is
  // not an object; broken JSON; a header that is not base64. Only the first is stored.
  const std::vector<Case> cases = {
      {lb::base64_encode(R"({"note":{"a":[1,2]}})"), 200, R"({"note": {"a": [1, 2]}})"},
      {lb::base64_encode(nested), 400, std::nullopt},
      {lb::base64_encode("[1,2]"), 400, std::nullopt},
      {lb::base64_encode("{oops"), 400, std::nullopt},
      {"not base64!", 400, std::nullopt},
  };
  for (const auto &c : cases) {
    // A fresh key per case, so a row stored by an earlier case cannot cause a duplicate.
    std::string key = "img/" + random_suffix() + ".png";
    Resp up = upload(B, key, "PNGDATA", "image/png", {{"x-upsert", "false"}, {"x-metadata", c.header}});
    CHECK_MSG(up.status == c.status, c.header.substr(0, 40) + " -> " + std::to_string(up.status) + " " + up.body);
    if (c.status == 400) check_error(up, "400", "InvalidRequest");
    auto rows = Db().query("select user_metadata::text from storage.objects where bucket_id = $1 and name = $2", {B, key});
    CHECK_EQ(rows.size(), std::size_t(c.stored ? 1 : 0));
    // value_or turns a NULL column into the text "NULL", so a missing value fails the comparison
    // instead of throwing.
    if (c.stored) CHECK_EQ(rows[0][0].value_or("NULL"), *c.stored);
  }
}

TEST(duplicates_and_upserts) {
  std::string key = "img/" + random_suffix() + ".png";
  // No x-upsert header is sent on this first upload.
  CHECK_EQ(upload(B, key, "one", "image/png").status, 200);
  Resp dup = upload(B, key, "two", "image/png", {{"x-upsert", "false"}});
  check_error(dup, "409", "Duplicate");
  CHECK_EQ(dup.j()["message"], "The resource already exists");
  // The refused duplicate must leave the first bytes in place.
  CHECK_EQ(public_get(B, key).body, "one");
  Resp up = upload(B, key, "three", "image/png", {{"x-upsert", "true"}});
  CHECK_EQ(up.status, 200);
  CHECK_EQ(public_get(B, key).body, "three");
  // Without an update policy an upsert is refused and the bytes stay.
  std::string key2 = "img/" + random_suffix() + ".png";
  CHECK_EQ(upload(LIMITED, key2, "a", "image/png").status, 200);
  check_error(upload(LIMITED, key2, "b", "image/png", {{"x-upsert", "true"}}), "403", "Unauthorized");
  CHECK_EQ(public_get(LIMITED, key2).body, "a");
}

TEST(policies_and_tokens_decide) {
  std::string before = objects(B);
  // A signed-in user outside the img folder fails the insert check.
  Resp outside = upload(B, "other/" + random_suffix() + ".png", "x", "image/png");
  check_error(outside, "403", "Unauthorized");
  CHECK_EQ(outside.j()["message"], "new row violates row-level security policy");
  // The anon key and a token signed with another secret both count as Unauthorized.
  check_error(upload(B, "img/anon.png", "x", "image/png", {}, env("SUPABASE_ANON_KEY")), "403", "Unauthorized");
  check_error(upload(B, "img/forged.png", "x", "image/png", {},
                     sign_hs256(jwt_payload(token), "not-the-secret-but-long-enough-32ch")),
              "403", "Unauthorized");
  check_error(upload(B, "img/none.png", "x", "image/png", {}, "-"), "400", "Error");
  // Runs only where jwt_secret gives a secret, since a validly signed token is needed. Its exp
  // lies 100 seconds in the past.
  if (auto secret = jwt_secret()) {
    json c = jwt_payload(token);
    c["exp"] = std::time(nullptr) - 100;
    check_error(upload(B, "img/expired.png", "x", "image/png", {}, sign_hs256(c, *secret)), "403", "Unauthorized");
  }
  CHECK_EQ(objects(B), before);
}

TEST(keys_are_validated) {
  std::string before = objects(B);
  // Dot segments (literal or percent-encoded), an empty segment and several percent-encoded
  // characters must all be reported as InvalidKey.
  std::vector<std::string> bad = {"img/%2E%2E/x.png", "img/../../etc/passwd", "img//x.png", "img/./x.png",
                                  "img/x%5Cy.png",    "img/%C3%A9.png",      "img/x%22.png",
                                  "img/x%7C.png",     "img/x%3C.png"};
  for (const auto &k : bad) {
    Resp r = upload(B, k, "x", "image/png");
    CHECK_MSG(r.status == 400 && r.j()["statusCode"] == "400" && r.j()["error"] == "InvalidKey", k + " -> " + r.body);
  }
  // A NUL is refused with every path before the key is read.
  Resp nul = upload(B, "img/x%00.png", "x", "image/png");
  // This case is told apart by the body's code field, not by its error field.
  CHECK_MSG(nul.status == 400 && nul.j()["statusCode"] == "400" && nul.j()["code"] == "22021", nul.body);
  CHECK_EQ(objects(B), before);
  check_error(upload("no-such-bucket-" + random_suffix(), "img/x.png", "x", "image/png"), "404", "Bucket not found");
  // A percent-encoded slash in the bucket name finds no bucket rather than splitting the path.
  check_error(upload("bad%2Fbucket", "img/x.png", "x", "image/png"), "404", "Bucket not found");
}

TEST(size_and_type_limits) {
  // 17 bytes is one over LIMITED's 16-byte cap.
  check_error(upload(LIMITED, "img/big.png", std::string(17, 'x'), "image/png"), "413", "Payload too large");
  Resp gif = upload(LIMITED, "img/x.gif", "GIF", "image/gif");
  check_error(gif, "415", "invalid_mime_type");
  CHECK_EQ(gif.j()["message"], "mime type image/gif is not supported");
  CHECK_EQ(upload(LIMITED, "img/" + random_suffix() + ".txt", "text", "text/plain").status, 200);
  CHECK_EQ(objects(LIMITED) != "0", true);
}

TEST(public_reads_need_a_public_bucket_and_an_object) {
  std::string key = "img/" + random_suffix() + ".png";
  CHECK_EQ(upload(HIDDEN, key, "secret", "image/png").status, 200);
  // A bucket that is not public answers public reads as "Bucket not found", just as a missing
  // bucket does, though the object exists.
  check_error(public_get(HIDDEN, key), "404", "Bucket not found");
  check_error(public_get(B, "img/missing-" + random_suffix() + ".png"), "404", "not_found");
  check_error(public_get("no-bucket-" + random_suffix(), "img/x.png"), "404", "Bucket not found");
  // Encoded traversal on the public route finds no object.
  check_error(public_get(B, "img/%2E%2E/%2E%2E/jwt_secret"), "404", "not_found");
}

TEST(uploads_need_the_key_and_a_living_account) {
  std::string before = objects(B);
  Api keyless(env("SUPABASE_URL"));
  keyless.send_apikey = false;
  Resp no_key = keyless.post("/storage/v1/object/" + B + "/img/" + random_suffix() + ".png", "x", {}, token, "image/png");
  // A missing API key is a real HTTP 401, unlike the 400-wrapped errors that check_error expects.
  CHECK_EQ(no_key.status, 401);
  CHECK_EQ(no_key.j()["message"], "No API key found in request");
  // A token outlives its account; the account's removal ends its uploads.
  json gone = sign_up(api(), random_email("gone"));
  // The user row is removed straight from the database, so the token stays validly signed but has
  // no account behind it.
  Db().exec("delete from auth.users where id = '" + jwt_payload(gone["access_token"])["sub"].get<std::string>() + "'");
  Resp orphan = upload(B, "img/" + random_suffix() + ".png", "x", "image/png", {}, gone["access_token"]);
  check_error(orphan, "403", "Unauthorized");
  CHECK_EQ(objects(B), before);
}

TEST(the_avatar_bucket_takes_pictures_of_a_bounded_size) {
  // The avatar bucket is not made by setup; this test needs it to exist already with a limit and a
  // type list.
  auto row = Db().query("select file_size_limit::text, array_to_string(allowed_mime_types, ',') from storage.buckets "
                        "where id = 'avatar'");
  CHECK_EQ(row.size(), 1u);
  // The limit must be positive and at most 50 MiB, that is 52,428,800 bytes.
  CHECK(row[0][0].has_value() && std::stoll(*row[0][0]) > 0 && std::stoll(*row[0][0]) <= 50ll * 1024 * 1024);
  CHECK(row[0][1].has_value() && row[0][1]->find("image/png") != std::string::npos);
  // None of these types is accepted, whatever the key's extension; each gives statusCode 415.
  for (const char *type : {"text/html", "image/svg+xml", "application/xhtml+xml", "application/octet-stream"}) {
    Resp page = upload("avatar", "img/" + random_suffix() + ".html", "<script>alert(1)</script>", type);
    CHECK_MSG(page.status == 400 && page.j()["statusCode"] == "415", std::string(type) + " -> " + page.body);
  }
  // One byte over the bucket's own limit.
  std::string too_big(std::size_t(std::stoll(*row[0][0])) + 1, 'x');
  Resp big = upload("avatar", "img/" + random_suffix() + ".png", too_big, "image/png");
  CHECK_MSG(big.status == 400 && big.j()["statusCode"] == "413", big.body.substr(0, 200));
  // What is served is never sniffed into something else.
  std::string key = "img/" + random_suffix() + ".png";
  // HTML bytes stored under image/png are still served with nosniff.
  CHECK_EQ(upload(B, key, "<html>", "image/png").status, 200);
  CHECK_EQ(public_get(B, key).header("X-Content-Type-Options"), "nosniff");
}

int main() {
  // Gives run_all the environment variables the tests need, plus setup and teardown to run around
  // them.
  return run_all({"SUPABASE_URL", "SUPABASE_ANON_KEY", "DATABASE_URL"}, setup, teardown);
}
