#pragma once
// Shared by the benchmarks: the machine's load average printed beside every
// figure, and further accounts that fill the tables the way a hosted project
// holds many accounts (each a book of 10,000 contacts with 2 tags, 20,000 rows
// of "contact_list_view"). Plain C++ so that the gateway's benchmark can use it.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace benchsupport {

// "load 3.41": the one-minute load average of the machine now.
inline std::string loadText()
{
    std::ifstream f("/proc/loadavg");
    std::string one;
    if (!(f >> one))
        return "load ?";
    return "load " + one;
}

// The value of "--other-accounts N" (0 when not given).
inline int otherAccountsOption(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--other-accounts") == 0)
            return std::atoi(argv[i + 1]);
    return 0;
}

// "--keep-accounts": the further accounts are seeded under keptTag() and left in
// the tables after the run; the next run with the flag reuses them and adds only
// the missing ones, so that it pays neither for seeding nor for aging the tables
// again (with 20 accounts that takes minutes on a busy machine).
inline bool keepAccountsOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--keep-accounts") == 0)
            return true;
    return false;
}

inline std::string keptTag()
{
    return "fill-kept";
}

// A fresh lower-case name for the e-mail domain of one run's filler accounts.
inline std::string fillerTag()
{
    std::random_device rd;
    std::mt19937_64 gen(rd());
    const char *digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag = "fill-";
    for (int i = 0; i < 10; ++i)
        tag += digits[gen() % 36];
    return tag;
}

inline std::string fillerDomain(const std::string &tag)
{
    return tag + ".bench.test";
}

// SQL (for the database superuser) that adds `count` confirmed accounts of the
// domain fillerDomain(tag), each with a default book of 10,000 contacts and two
// tags on every contact, then refreshes the planner's statistics. Their
// addresses are numbered from `first`.
inline std::string fillAccountsSql(int count, const std::string &tag, const std::string &avatarUrl, int first = 1)
{
    return "do $fill$\n"
           "declare u uuid; b bigint;\n"
           "begin\n"
           "  for i in " + std::to_string(first) + ".." + std::to_string(first + count - 1) + " loop\n"
           "    u := gen_random_uuid();\n"
           "    insert into auth.users (id, email, email_confirmed_at)\n"
           "      values (u, 'filler-' || i || '@" + fillerDomain(tag) + "', now());\n"
           "    insert into public.book (user_id, name, \"default\") values (u, 'Filler', true) returning id into b;\n"
           "    insert into public.tag (user_id, name) values (u, 'one'), (u, 'two');\n"
           "    insert into public.contact (cid, alias, book_id, avatar_url)\n"
           "      select 100000000 + g, 'Contact ' || g, b, '" + avatarUrl + "' from generate_series(1, 10000) g;\n"
           "    insert into public.tag_contact (tag_id, contact_id)\n"
           "      select t.id, c.id from public.tag t join public.contact c on c.book_id = b where t.user_id = u;\n"
           "  end loop;\n"
           "end $fill$;\n"
           "analyze public.contact; analyze public.tag_contact; analyze public.tag; analyze public.book;";
}

// SQL that brings the tables to the state autovacuum keeps them in once their
// rows are no longer new: fresh statistics and the visibility map set, so that
// index-only scans read the index alone. Rows seeded a moment ago are not yet
// marked visible to all, and every index-only scan would visit their table
// rows as well. One statement: VACUUM cannot run inside a transaction.
inline const char *settleTablesSql()
{
    return "vacuum (analyze) public.contact, public.tag_contact, public.tag, public.book";
}

// SQL that brings the tables to the state a long-lived database reaches: an
// import of 200,000 contacts with names spread over the alphabet, undone
// (its account removed). The dead entries leave the indexes larger than their
// live rows need, as they stay until a rebuild. Run settleTablesSql() after it.
inline std::string ageTablesSql(const std::string &tag)
{
    return "do $age$\n"
           "declare u uuid := gen_random_uuid(); b bigint;\n"
           "begin\n"
           "  insert into auth.users (id, email, email_confirmed_at)\n"
           "    values (u, 'undone-import@" + fillerDomain(tag) + "', now());\n"
           "  insert into public.book (user_id, name, \"default\") values (u, 'Import', true) returning id into b;\n"
           "  insert into public.contact (cid, alias, book_id)\n"
           "    select g, 'Imported ' || md5(g::text), b from generate_series(1, 200000) g;\n"
           "  delete from public.contact where book_id = b;\n"
           "  delete from auth.users where id = u;\n"
           "end $age$;";
}

// SQL that counts the accounts of the domain fillerDomain(tag).
inline std::string countAccountsSql(const std::string &tag)
{
    return "select count(*) from auth.users where email like '%@" + fillerDomain(tag) + "'";
}

// SQL that removes the accounts fillAccountsSql(…, tag, …) added, with all they own.
inline std::string removeAccountsSql(const std::string &tag)
{
    const std::string users = "(select id from auth.users where email like '%@" + fillerDomain(tag) + "')";
    return "delete from public.contact c using public.book b where c.book_id = b.id and b.user_id in " + users +
           ";\ndelete from auth.users where id in " + users + ";";
}

}  // namespace benchsupport
