namespace supabase { void placeholder() {} }
