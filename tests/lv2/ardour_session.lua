-- ardour7-lua ardour_session.lua: DIR PHASE (create, reload or preset), from the environment.
-- Prints "symbol value" for every parameter port of the plug-in on the track "Vox".
local dir, phase = os.getenv ("CORVANE_ARDOUR_DIR"), os.getenv ("CORVANE_ARDOUR_PHASE")
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local s
if phase == "preset" then
  -- A preset from the host's menu, and the session saved at once, before any block has run.
  s = create_session (dir, "corvane", 48000)
  local track = s:new_audio_track (2, 2, nil, 1, "Vox", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local p = ARDOUR.LuaAPI.new_plugin (s, "urn:tarn:corvane", ARDOUR.PluginType.LV2, "")
  assert (not p:isnil (), "no plug-in")
  track:add_processor_by_index (p, 0, nil, true)
  local plugin = p:to_insert ():plugin (0)
  local preset = plugin:preset_by_label ("Lo-Fi Tape")
  assert (preset, "no preset Lo-Fi Tape")
  assert (plugin:load_preset (preset), "the preset did not load")
  s:save_state ("", false, false, false, false, false)
  close_session ()
  return
elseif phase == "create" then
  s = create_session (dir, "corvane", 48000)
  local track = s:new_audio_track (2, 2, nil, 1, "Vox", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local p = ARDOUR.LuaAPI.new_plugin (s, "urn:tarn:corvane", ARDOUR.PluginType.LV2, "")
  assert (not p:isnil (), "no plug-in")
  track:add_processor_by_index (p, 0, nil, true)
else
  s = load_session (dir, "corvane")
  assert (s, "no session")
end

local track = s:route_by_name ("Vox")
local p = track:nth_plugin (0)
local plugin = p:to_insert ():plugin (0)
-- The parameter ports are the control inputs, and they come first.
for i = 0, plugin:parameter_count () - 1 do
  if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
    local value = ARDOUR.LuaAPI.get_processor_param (p, i, true)
    local pd = ARDOUR.ParameterDescriptor ()
    local _, t = plugin:get_parameter_descriptor (i, pd)
    print ("param", t[2].label, value)
  end
end

if phase == "create" then
  -- One setting away from the start preset, to find it again after the reload.
  ARDOUR.LuaAPI.set_processor_param (p, 27, 12.5)
  s:save_state ("", false, false, false, false, false)
end
close_session ()
