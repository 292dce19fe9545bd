-- Rows every deployment needs. Safe to run again.
insert into public.settings (name, "integer", string) values
    ('CURRENT_VERSION', 250205, '25.02.05'),
    ('MIN_VERSION', 5, '5')
on conflict (name) do nothing;
