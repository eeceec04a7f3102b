namespace webatm::ui {}
