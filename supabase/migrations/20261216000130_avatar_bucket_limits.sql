-- The avatar bucket takes the pictures the app uploads and nothing else: its
-- objects are served from the API's own address, where an uploaded page would
-- run as the site. The types are those the app's file check accepts; the size
-- limit is far above any contact picture.
update storage.buckets
set file_size_limit = 10485760,
    allowed_mime_types = array['image/png', 'image/jpeg', 'image/gif', 'video/mp4']
where id = 'avatar';
